// The data channel opening messages a phone sends on a new stream: whatever parses must encode back to the
// very same bytes (the lengths leave no slack), and nothing else may parse as an open.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "webrtc/sctp/dcep_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto m = host::webrtc::parseDcep(in);
  if (!m) return 0;
  if (m->type == host::webrtc::dcepType::ack) {
    if (in[0] != '\x02') std::abort();
    return 0;
  }
  if (host::webrtc::dcepOpenMessage(m->open) != in) std::abort();
  return 0;
}
