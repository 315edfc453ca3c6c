#include "net/websocket.h"
#include "net/ws_dial.h"

namespace host::net {

Result<WebSocketPtr> dialWebSocketBeside(const WebSocket& companion, const std::string& text,
                                         const std::map<std::string, std::string>& headers,
                                         std::chrono::milliseconds timeout) {
  auto url = detail::webSocketUrl(text);
  if (!url.ok()) return fail<WebSocketPtr>(url.err);
  auto* asioEnd = dynamic_cast<const detail::Forwardable*>(&companion);
  auto io = asioEnd ? asioEnd->ioThread() : nullptr;
  if (url.value.secure() || !io) return dialWebSocket(text, headers, timeout);
  return detail::dialPlain(url.value, headers, timeout, std::move(io));
}

}  // namespace host::net
