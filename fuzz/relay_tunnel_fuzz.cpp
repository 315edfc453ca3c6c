// The messages a host sends back on a tunnel, as the relay reads them before they reach a phone's reply. A
// head must give a status an HTTP reply can carry and a content type that cannot split the reply's header;
// no message is both a head and the end.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../relaysvc/tunnel_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool binary = data[0] & 1;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto head = relay::parseTunnelHead(text, binary);
  const bool end = relay::isTunnelEnd(text, binary);
  if (head) {
    if (binary || end) std::abort();
    if (head->status < 100 || head->status > 599) std::abort();
    for (char ch : head->ctype)
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) std::abort();
  }
  if (end && binary) std::abort();
  return 0;
}
