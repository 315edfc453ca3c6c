#include "base/strings.h"
#include "net/beast.h"
#include "net/url.h"
#include "net/ws_forward.h"

namespace host::net {

using namespace detail;

bool isWebSocketUpgrade(const Request& r) {
  auto upgrade = r.header("Upgrade");
  auto connection = r.header("Connection");
  // Connection can be a list such as "keep-alive, Upgrade", so it is searched, not compared.
  return upgrade && equalFold(trimSpace(*upgrade), "websocket") && connection &&
         contains(toLower(*connection), "upgrade");
}

Result<WebSocketPtr> acceptWebSocket(Response& w, Request& r, const AcceptOptions& opts) {
  auto* req = dynamic_cast<ServerRequest*>(&r);
  if (!req || !isWebSocketUpgrade(r)) {
    replyText(w, 426, "WebSocket protocol violation: Connection header \"upgrade\" not found");
    return fail<WebSocketPtr>(Error("websocket: not an upgrade request"));
  }
  auto origin = r.header("Origin");
  std::string host = r.header("Host").value_or("");
  if (!originAllowed(origin, host, opts.originPatterns)) {
    replyText(w, 403, "forbidden");
    return fail<WebSocketPtr>(Error("websocket: request origin \"" + origin.value_or("") +
                                    "\" is not authorized for Host \"" + host + "\""));
  }
  asio::io_context* home = nullptr;
  if (auto* companion = dynamic_cast<const Forwardable*>(opts.beside)) home = &companion->ioContext();
  return req->upgrade(opts.readLimit, home);
}

}  // namespace host::net
