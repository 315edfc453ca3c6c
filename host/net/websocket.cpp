#include "base/strings.h"
#include "net/beast.h"
#include "net/url.h"

namespace host::net {

namespace detail {

void configureWebSocket(websocket::stream<beast::tcp_stream>& ws) {
  websocket::permessage_deflate pmd;
  pmd.client_enable = false;
  pmd.server_enable = false;
  ws.set_option(pmd);
  ws.auto_fragment(false);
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
  tcp::socket socket = req->hijack();
  websocket::stream<beast::tcp_stream> ws(std::move(socket));
  configureWebSocket(ws);
  ws.read_message_max(opts.readLimit);
  beast::error_code ec;
  ws.accept(req->message(), ec);
  if (ec) return fail<WebSocketPtr>(Error("websocket: accept: " + ec.message()));
  return {makeWebSocket(nullptr, std::move(ws)), {}};
}

Result<WebSocketPtr> dialWebSocket(const std::string& url, const std::map<std::string, std::string>& headers,
                                   std::chrono::milliseconds timeout) {
  const std::string scheme = "ws://";
  if (!startsWith(url, scheme)) return fail<WebSocketPtr>(Error("websocket: unsupported URL " + withoutQuery(url)));
  std::string_view rest = std::string_view(url).substr(scheme.size());
  size_t slash = rest.find('/');
  std::string hostPort(rest.substr(0, slash));
  std::string target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  std::string host, port;
  if (!splitHostPort(hostPort, host, port)) {
    host = hostPort;
    port = "80";
  }
  auto ioc = std::make_unique<asio::io_context>();
  websocket::stream<beast::tcp_stream> ws(*ioc);
  configureWebSocket(ws);
  beast::error_code result = asio::error::timed_out;
  websocket::response_type response;
  tcp::resolver resolver(*ioc);
  auto& lowest = beast::get_lowest_layer(ws);
  lowest.expires_after(timeout);
  resolver.async_resolve(host, port, [&](beast::error_code ec, tcp::resolver::results_type endpoints) {
    if (ec) {
      result = ec;
      return;
    }
    lowest.async_connect(endpoints, [&](beast::error_code ec2, const tcp::endpoint&) {
      if (ec2) {
        result = ec2;
        return;
      }
      lowest.expires_after(timeout);
      ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& req) {
        for (const auto& [name, value] : headers) req.set(name, value);
      }));
      ws.async_handshake(response, hostPort, target, [&](beast::error_code ec3) { result = ec3; });
    });
  });
  ioc->run();
  if (result) {
    std::string why = result.message();
    if (response.result_int() != 0) why += " (status " + std::to_string(response.result_int()) + ")";
    return fail<WebSocketPtr>(Error("websocket: dial " + withoutQuery(url) + ": " + why));
  }
  lowest.expires_never();
  ioc->restart();
  return {makeWebSocket(std::move(ioc), std::move(ws)), {}};
}

}  // namespace host::net
