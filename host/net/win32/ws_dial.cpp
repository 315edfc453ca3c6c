#include "net/win32/winhttp_websocket.h"
#include "net/ws_dial.h"

namespace host::net {

using namespace detail;

// ws:// through Beast as on Linux (the host's own loopback routes, tested alike on both systems); wss://
// through WinHTTP, for the system's certificate store, proxy settings and TLS versions.
Result<WebSocketPtr> dialWebSocket(const std::string& text, const std::map<std::string, std::string>& headers,
                                   std::chrono::milliseconds timeout) {
  auto url = webSocketUrl(text);
  if (!url.ok()) return fail<WebSocketPtr>(url.err);
  if (url.value.secure()) return dialWinHttpWebSocket(url.value, headers, timeout);
  return dialPlain(url.value, headers, timeout);
}

}  // namespace host::net
