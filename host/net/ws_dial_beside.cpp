#include "net/websocket.h"
#include "net/ws_dial.h"

namespace host::net {

Result<WebSocketPtr> dialWebSocketBeside(const WebSocket& companion, const std::string& text,
                                         const std::map<std::string, std::string>& headers,
                                         std::chrono::milliseconds timeout) {
  auto url = detail::webSocketUrl(text);
  if (!url.ok()) return fail<WebSocketPtr>(url.err);
  auto* asioEnd = dynamic_cast<const detail::Forwardable*>(&companion);
  if (url.value.secure() || !asioEnd) return dialWebSocket(text, headers, timeout);
  // An accepted companion has no thread of its own: it runs on one of the server's, which its context names.
  auto io = asioEnd->ioThread();
  return detail::dialPlainOn(io, url.value, headers, timeout, io ? nullptr : &asioEnd->ioContext());
}

}  // namespace host::net
