// The H.264 format choice from a phone's WebRTC offer (any text a phone sends as "sdp").
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "webrtc/gst/offer_h264.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto got = host::webrtc::gst::pickOfferH264(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!got.err && (got.value.payloadType < 0 || got.value.payloadType > 127)) __builtin_trap();
  return 0;
}
