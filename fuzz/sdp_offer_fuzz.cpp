// A phone's WebRTC offer (any text it sends as "sdp"), and the answer made from whatever parses: one answer
// m-line per offered one, CRLF lines of printable text only, the chosen format echoed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "webrtc/sdp/sdp_answer.h"

using namespace host::webrtc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto got = parseOffer(std::string_view(reinterpret_cast<const char*>(data), size));
  if (got.err) {
    if (got.err.text().empty() || got.err.text().size() > 60) __builtin_trap();
    return 0;
  }
  const sdpOffer& o = got.value;
  if (o.h264Pt < 0 || o.h264Pt > 127 || o.videoIndex < 0 || o.videoIndex >= int(o.media.size())) __builtin_trap();
  if (o.media.size() > sdpMaxMediaLines || o.fingerprint.size() != 95 || o.iceUfrag.empty()) __builtin_trap();

  sdpAnswerParams p;
  p.ice = {"abcd", "0123456789abcdefghijkl"};
  p.fingerprint = o.fingerprint;
  p.videoSsrc = 1;
  p.cname = "c";
  std::string answer = buildAnswer(o, p);
  std::size_t mLines = 0;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(answer[i]);
    if (c == '\n' && (i == 0 || answer[i - 1] != '\r')) __builtin_trap();
    if (c == '\r' && (i + 1 == answer.size() || answer[i + 1] != '\n')) __builtin_trap();
    if ((c < 0x20 && c != '\r' && c != '\n' && c != '\t') || c == 0x7f) __builtin_trap();
    if (c == 'm' && i >= 2 && answer[i - 1] == '\n' && answer[i + 1] == '=') ++mLines;
  }
  if (mLines != o.media.size() || answer.size() < 2 || answer.substr(answer.size() - 2) != "\r\n") __builtin_trap();
  if (answer.find("a=rtpmap:" + std::to_string(o.h264Pt) + " H264/90000\r\n") == std::string::npos) __builtin_trap();
  return 0;
}
