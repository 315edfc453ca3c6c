#pragma once

#include <cstdint>

namespace host::webrtc {

// Payload protocol identifiers of WebRTC data channels (RFC 8831). An empty message travels as one byte with
// an "empty" PPID, since SCTP carries no empty user messages.
enum class sctpPpid : std::uint32_t {
  dcep = 50,
  text = 51,
  binaryPartial = 52,  // deprecated piecewise sending; dropped
  binary = 53,
  textPartial = 54,  // deprecated piecewise sending; dropped
  textEmpty = 56,
  binaryEmpty = 57,
};

}  // namespace host::webrtc
