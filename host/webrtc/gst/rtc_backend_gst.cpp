/*
 * Offers GStreamer as the process's WebRTC backend: a stateless stack that hands each offer to
 * gstPeer, or no stack and the reason when a needed element is missing.
 */
#include "webrtc/gst/gst_peer.h"
#include "webrtc/gst/gst_runtime.h"
#include "webrtc/rtc_stack.h"

namespace host::webrtc {

namespace {

class gstStack final : public rtcStack {
 public:
  rtcNegotiated answer(const std::string& offerSdp, const rtcIceSettings& ice, rtcEvents events) override {
    return gst::gstPeer::negotiate(offerSdp, ice, std::move(events));
  }
};

}  // namespace

rtcBackend makeRtcBackend() {
  const std::string& missing = gst::gstMissingElement();
  if (!missing.empty()) return {nullptr, "缺少 GStreamer 元件 " + missing};
  return {std::make_shared<gstStack>(), ""};
}

}  // namespace host::webrtc
