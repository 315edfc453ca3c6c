/*
 * Dials a WebSocket from its URL text. A plain URL goes straight to dialPlain(), while a secure
 * one gets a TLS context, an IoThread and a prepared stream before dialOver() takes over, with the
 * handshake and the wording of its errors supplied as callbacks.
 */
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
  auto tls = clientTlsContext();
  if (!tls.ok()) return fail<WebSocketPtr>(tls.err.wrap("websocket"));
  using Secure = beast::ssl_stream<beast::tcp_stream>;
  // Declared before ws, so an early return destroys the stream before releasing the io_context it
  // runs on.
  auto io = std::make_shared<IoThread>();
  websocket::stream<Secure> ws(io->ioc(), *tls.value);
  if (Error err = prepareTls(ws.next_layer().native_handle(), url.value.host)) return fail<WebSocketPtr>(err);
  DialSecurity<Secure> security{
      [](websocket::stream<Secure>& s, std::function<void(beast::error_code)> done) {
        s.next_layer().async_handshake(ssl::stream_base::client, [done](beast::error_code ec) { done(ec); });
      },
      [](websocket::stream<Secure>& s, const beast::error_code& ec) {
        return describeTlsFailure(ec, s.next_layer().native_handle());
      }};
  return dialOver<Secure>(io, std::move(ws), url.value, headers, timeout, std::move(tls.value), std::move(security));
}

}  // namespace host::net
