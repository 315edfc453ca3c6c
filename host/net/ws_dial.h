#pragma once

// Dialling a WebSocket over a plain or TLS stream; included by host/net sources only.

#include <functional>
#include <map>

#include "net/beast.h"
#include "net/url.h"
#include "net/ws_connection.h"

namespace host::net::detail {

// A ws:// or wss:// URL taken apart, or the error that says why not.
inline Result<Url> webSocketUrl(const std::string& text) {
  auto url = parseUrl(text);
  if (!url.ok()) return fail<Url>(url.err.wrap("websocket"));
  if (url.value.scheme != "ws" && url.value.scheme != "wss")
    return fail<Url>(Error("websocket: unsupported URL " + withoutQuery(text)));
  return url;
}

// The steps a secure stream adds to dialling: its handshake, and its own words for a failure.
struct DialSecurity {
  std::function<void(std::function<void(beast::error_code)>)> handshake;
  std::function<std::string(const beast::error_code&)> describe;
};

// Connects ws to url, runs the secure handshake when there is one, then the WebSocket handshake, and moves
// the stream to its own thread. ioc and ws are moved only on success: on failure the caller's ws must
// still go before its io_context. keepAlive lives as long as the stream.
template <class Next>
Result<WebSocketPtr> dialOver(std::unique_ptr<asio::io_context>& ioc, websocket::stream<Next>& ws, const Url& url,
                              const std::map<std::string, std::string>& headers, std::chrono::milliseconds timeout,
                              std::shared_ptr<void> keepAlive, const DialSecurity& security) {
  configureWebSocket(ws);
  // A client masks each message through this buffer, one socket write per buffer full: Beast's 4 KiB would
  // cut a video message into dozens of writes.
  ws.write_buffer_bytes(65536);
  beast::error_code result = asio::error::timed_out;
  bool securing = false, upgrading = false;
  websocket::response_type response;
  tcp::resolver resolver(*ioc);
  auto& lowest = beast::get_lowest_layer(ws);
  lowest.expires_after(timeout);
  auto upgrade = [&] {
    upgrading = true;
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
      // Messages go out whole; Nagle would hold a message's tail until the peer acknowledged the one before,
      // which a delayed acknowledgement makes tens of milliseconds.
      beast::error_code ignored;
      lowest.socket().set_option(tcp::no_delay(true), ignored);
      if (!security.handshake) return upgrade();
      securing = true;
      security.handshake([&](beast::error_code ec3) {
        if (ec3) return void(result = ec3);
        securing = false;
        upgrade();
      });
    });
  });
  ioc->run();
  if (result) {
    std::string why = security.describe && securing ? security.describe(result) : result.message();
    if (upgrading && response.result_int() != 0) why += " (status " + std::to_string(response.result_int()) + ")";
    return fail<WebSocketPtr>(Error("websocket: dial " + url.scheme + "://" + url.hostPort +
                                    url.target.substr(0, url.target.find('?')) + ": " + why));
  }
  lowest.expires_never();
  ioc->restart();
  return {makeWebSocket(std::move(ioc), std::move(ws), std::move(keepAlive)), {}};
}

// Dials a ws:// URL: the plain stream, the same on every system.
inline Result<WebSocketPtr> dialPlain(const Url& url, const std::map<std::string, std::string>& headers,
                                      std::chrono::milliseconds timeout) {
  auto ioc = std::make_unique<asio::io_context>();
  websocket::stream<beast::tcp_stream> ws(*ioc);
  return dialOver(ioc, ws, url, headers, timeout, nullptr, {});
}

}  // namespace host::net::detail
