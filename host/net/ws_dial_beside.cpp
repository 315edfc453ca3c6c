/*
 * Dials a plain WebSocket on the I/O thread of an existing connection; a secure address, or a
 * companion that is not Forwardable, goes through the ordinary dialWebSocket instead.
 */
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
  // The thread is empty when companion was accepted, not dialled.
  return detail::dialPlainOn(asioEnd->ioThread(), url.value, headers, timeout);
}

}  // namespace host::net
