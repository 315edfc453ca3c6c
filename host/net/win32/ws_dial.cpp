#include "net/ws_dial.h"
#include "net/url.h"

namespace host::net {

using namespace detail;

// ws:// through Beast as on Linux. wss:// would need a TLS stream of the system's (WinHTTP's WebSocket),
// which this build does not have yet.
Result<WebSocketPtr> dialWebSocket(const std::string& text, const std::map<std::string, std::string>& headers,
                                   std::chrono::milliseconds timeout) {
  auto url = webSocketUrl(text);
  if (!url.ok()) return fail<WebSocketPtr>(url.err);
  if (url.value.secure())
    return fail<WebSocketPtr>(Error("websocket: wss is not supported on Windows yet: " + withoutQuery(text)));
  return dialPlain(url.value, headers, timeout);
}

}  // namespace host::net
