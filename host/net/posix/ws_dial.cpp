#include "net/ws_dial.h"
#include "net/posix/tls.h"
#include "net/url.h"

namespace host::net {

using namespace detail;

Result<WebSocketPtr> dialWebSocket(const std::string& text, const std::map<std::string, std::string>& headers,
                                   std::chrono::milliseconds timeout) {
  auto url = webSocketUrl(text);
  if (!url.ok()) return fail<WebSocketPtr>(url.err);
  if (!url.value.secure()) return dialPlain(url.value, headers, timeout);
  auto ioc = std::make_unique<asio::io_context>();
  auto tls = clientTlsContext();
  if (!tls.ok()) return fail<WebSocketPtr>(tls.err.wrap("websocket"));
  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(*ioc, *tls.value);
  if (Error err = prepareTls(ws.next_layer().native_handle(), url.value.host)) return fail<WebSocketPtr>(err);
  auto& stream = ws.next_layer();
  DialSecurity security{
      [&stream](std::function<void(beast::error_code)> done) {
        stream.async_handshake(ssl::stream_base::client, [done](beast::error_code ec) { done(ec); });
      },
      [&stream](const beast::error_code& ec) { return describeTlsFailure(ec, stream.native_handle()); }};
  return dialOver(ioc, ws, url.value, headers, timeout, std::move(tls.value), security);
}

}  // namespace host::net
