#include "net/asio_websocket.h"
#include "net/posix/tls.h"
#include "net/url.h"

namespace host::net {

using namespace detail;

namespace {

// Connects, shakes hands (TLS, then WebSocket) and hands the stream to its own thread.
template <class Next>
Result<WebSocketPtr> dial(std::unique_ptr<asio::io_context> ioc, websocket::stream<Next> ws, const Url& url,
                          const std::map<std::string, std::string>& headers, std::chrono::milliseconds timeout,
                          std::shared_ptr<ssl::context> tls) {
  configureWebSocket(ws);
  beast::error_code result = asio::error::timed_out;
  SSL* secure = nullptr;
  if constexpr (!std::is_same_v<Next, beast::tcp_stream>) secure = ws.next_layer().native_handle();
  websocket::response_type response;
  tcp::resolver resolver(*ioc);
  auto& lowest = beast::get_lowest_layer(ws);
  lowest.expires_after(timeout);
  bool handshaking = false;
  auto upgrade = [&] {
    lowest.expires_after(timeout);
    ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& req) {
      for (const auto& [name, value] : headers) req.set(name, value);
    }));
    ws.async_handshake(response, url.hostPort, url.target, [&](beast::error_code ec) { result = ec; });
  };
  resolver.async_resolve(url.host, url.port, [&](beast::error_code ec, tcp::resolver::results_type endpoints) {
    if (ec) return void(result = ec);
    lowest.async_connect(endpoints, [&](beast::error_code ec2, const tcp::endpoint&) {
      if (ec2) return void(result = ec2);
      if constexpr (std::is_same_v<Next, beast::tcp_stream>) {
        upgrade();
      } else {
        handshaking = true;
        ws.next_layer().async_handshake(ssl::stream_base::client, [&](beast::error_code ec3) {
          handshaking = false;
          if (ec3) return void(result = ec3);
          upgrade();
        });
      }
    });
  });
  ioc->run();
  if (result) {
    std::string why = secure && (handshaking || result.category() == asio::error::get_ssl_category())
                          ? describeTlsFailure(result, secure)
                          : result.message();
    if (response.result_int() != 0) why += " (status " + std::to_string(response.result_int()) + ")";
    return fail<WebSocketPtr>(Error("websocket: dial " + url.scheme + "://" + url.hostPort +
                                    url.target.substr(0, url.target.find('?')) + ": " + why));
  }
  lowest.expires_never();
  ioc->restart();
  return {std::make_unique<AsioWebSocket<Next>>(std::move(ioc), std::move(ws), std::move(tls)), {}};
}

}  // namespace

Result<WebSocketPtr> dialWebSocket(const std::string& text, const std::map<std::string, std::string>& headers,
                                   std::chrono::milliseconds timeout) {
  auto url = parseUrl(text);
  if (!url.ok()) return fail<WebSocketPtr>(url.err.wrap("websocket"));
  if (url.value.scheme != "ws" && url.value.scheme != "wss")
    return fail<WebSocketPtr>(Error("websocket: unsupported URL " + withoutQuery(text)));
  auto ioc = std::make_unique<asio::io_context>();
  if (!url.value.secure()) {
    websocket::stream<beast::tcp_stream> ws(*ioc);
    return dial(std::move(ioc), std::move(ws), url.value, headers, timeout, nullptr);
  }
  auto tls = clientTlsContext();
  if (!tls.ok()) return fail<WebSocketPtr>(tls.err.wrap("websocket"));
  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(*ioc, *tls.value);
  if (Error err = prepareTls(ws.next_layer().native_handle(), url.value.host)) return fail<WebSocketPtr>(err);
  return dial(std::move(ioc), std::move(ws), url.value, headers, timeout, std::move(tls.value));
}

}  // namespace host::net
