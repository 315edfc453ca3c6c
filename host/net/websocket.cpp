#include <future>
#include <mutex>
#include <thread>

#include "base/strings.h"
#include "net/asio_websocket.h"
#include "net/url.h"

namespace host::net {

namespace detail {

WebSocketPtr makeWebSocket(std::unique_ptr<asio::io_context> ioc, websocket::stream<beast::tcp_stream> ws) {
  return std::make_unique<AsioWebSocket<beast::tcp_stream>>(std::move(ioc), std::move(ws));
}

}  // namespace detail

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
  std::unique_ptr<asio::io_context> ioc;
  tcp::socket socket = req->hijack(ioc);
  websocket::stream<beast::tcp_stream> ws(std::move(socket));
  configureWebSocket(ws);
  ws.read_message_max(opts.readLimit);
  beast::error_code ec;
  ws.accept(req->message(), ec);
  if (ec) return fail<WebSocketPtr>(Error("websocket: accept: " + ec.message()));
  return {makeWebSocket(std::move(ioc), std::move(ws)), {}};
}

}  // namespace host::net
