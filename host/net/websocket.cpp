#include "base/strings.h"
#include "net/ws_connection.h"
#include "net/url.h"

namespace host::net {

using namespace detail;

bool isWebSocketUpgrade(const Request& r) {
  auto upgrade = r.header("Upgrade");
  auto connection = r.header("Connection");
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
  tcp::socket socket = req->hijack();
  websocket::stream<beast::tcp_stream> ws(std::move(socket));
  configureWebSocket(ws);
  ws.read_message_max(opts.readLimit);
  beast::error_code ec;
  ws.accept(req->message(), ec);
  if (ec) return fail<WebSocketPtr>(Error("websocket: accept: " + ec.message()));
  auto accepted = std::make_unique<wsimpl::AsioWebSocket<beast::tcp_stream>>(nullptr, std::move(ws), nullptr);
  std::weak_ptr<wsimpl::Connection<beast::tcp_stream>> conn = accepted->connection();
  req->becameWebSocket(
      [conn] {
        if (auto c = conn.lock()) c->closeNow();
      },
      [conn] { return !conn.expired(); });
  return {std::move(accepted), {}};
}

}  // namespace host::net
