#pragma once

// Dialling a WebSocket over a plain or TLS stream; included by host/net sources only.

#include <functional>
#include <future>
#include <map>
#include <memory>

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
template <class Next>
struct DialSecurity {
  std::function<void(websocket::stream<Next>&, std::function<void(beast::error_code)>)> handshake;
  std::function<std::string(websocket::stream<Next>&, const beast::error_code&)> describe;
};

// One dial's state on the I/O thread: each step's handler holds it, and the last one lets it go.
template <class Next>
struct Dialling : std::enable_shared_from_this<Dialling<Next>> {
  Dialling(websocket::stream<Next> stream, asio::io_context& ioc) : ws(std::move(stream)), resolver(ioc) {}

  websocket::stream<Next> ws;
  tcp::resolver resolver;
  websocket::response_type response;
  bool securing = false, upgrading = false;
  Url url;
  std::map<std::string, std::string> headers;
  std::chrono::milliseconds timeout{};
  DialSecurity<Next> security;
  std::function<void(beast::error_code, Dialling&)> done;

  void start() {
    auto& lowest = beast::get_lowest_layer(ws);
    lowest.expires_after(timeout);
    resolver.async_resolve(url.host, url.port,
                           [self = this->shared_from_this()](beast::error_code ec, tcp::resolver::results_type to) {
                             if (ec) return self->done(ec, *self);
                             self->connect(to);
                           });
  }

  void connect(const tcp::resolver::results_type& endpoints) {
    beast::get_lowest_layer(ws).async_connect(
        endpoints, [self = this->shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
          if (ec) return self->done(ec, *self);
          // Messages go out whole; Nagle would hold a message's tail until the peer acknowledged the one before,
          // which a delayed acknowledgement makes tens of milliseconds.
          beast::error_code ignored;
          beast::get_lowest_layer(self->ws).socket().set_option(tcp::no_delay(true), ignored);
          if (!self->security.handshake) return self->upgrade();
          self->securing = true;
          self->security.handshake(self->ws, [self](beast::error_code ec2) {
            if (ec2) return self->done(ec2, *self);
            self->securing = false;
            self->upgrade();
          });
        });
  }

  void upgrade() {
    upgrading = true;
    beast::get_lowest_layer(ws).expires_after(timeout);
    ws.set_option(websocket::stream_base::decorator([headers = headers](websocket::request_type& req) {
      for (const auto& [name, value] : headers) req.set(name, value);
    }));
    ws.async_handshake(response, url.hostPort, url.target,
                       [self = this->shared_from_this()](beast::error_code ec) { self->done(ec, *self); });
  }
};

// Connects ws, made on io's context (without io: on, else serverIo()'s), to url: the secure handshake when there
// is one, then the WebSocket handshake, all on that thread while the caller, never an I/O thread, waits. The
// connection then stays on that thread. keepAlive lives as long as the stream.
template <class Next>
Result<WebSocketPtr> dialOver(std::shared_ptr<IoThread> io, websocket::stream<Next> ws, const Url& url,
                              const std::map<std::string, std::string>& headers, std::chrono::milliseconds timeout,
                              std::shared_ptr<void> keepAlive, DialSecurity<Next> security,
                              asio::io_context* on = nullptr) {
  configureWebSocket(ws);
  // A client masks each message through this buffer, one socket write per buffer full: Beast's 4 KiB would
  // cut a video message into dozens of writes.
  ws.write_buffer_bytes(65536);
  asio::io_context& ioc = io ? io->ioc() : on ? *on : serverIo();
  auto dial = std::make_shared<Dialling<Next>>(std::move(ws), ioc);
  dial->url = url;
  dial->headers = headers;
  dial->timeout = timeout;
  dial->security = std::move(security);
  auto outcome = std::make_shared<std::promise<Result<WebSocketPtr>>>();
  auto result = outcome->get_future();
  // Runs on the I/O thread; io is not held by the dial, so a failed one ends with the caller's release.
  std::weak_ptr<IoThread> thread = io;
  dial->done = [outcome, thread, keepAlive, url](beast::error_code ec, Dialling<Next>& d) {
    if (ec) {
      std::string why = d.security.describe && d.securing ? d.security.describe(d.ws, ec) : ec.message();
      if (d.upgrading && d.response.result_int() != 0)
        why += " (status " + std::to_string(d.response.result_int()) + ")";
      outcome->set_value(fail<WebSocketPtr>(Error("websocket: dial " + url.scheme + "://" + url.hostPort +
                                                 url.target.substr(0, url.target.find('?')) + ": " + why)));
      return;
    }
    beast::get_lowest_layer(d.ws).expires_never();
    outcome->set_value({makeWebSocket(thread.lock(), std::move(d.ws), keepAlive), {}});
  };
  asio::post(ioc, [dial = std::move(dial)] { dial->start(); });  // from here the I/O thread's alone
  return result.get();
}

// Dials a ws:// URL over the plain stream, the same on every system, onto io's thread (beside the connections
// already there); without io onto the server I/O thread of on, else serverIo()'s.
inline Result<WebSocketPtr> dialPlainOn(std::shared_ptr<IoThread> io, const Url& url,
                                        const std::map<std::string, std::string>& headers,
                                        std::chrono::milliseconds timeout, asio::io_context* on = nullptr) {
  websocket::stream<beast::tcp_stream> ws(io ? io->ioc() : on ? *on : serverIo());
  return dialOver<beast::tcp_stream>(std::move(io), std::move(ws), url, headers, timeout, nullptr, {}, on);
}

// The same on a thread of its own.
inline Result<WebSocketPtr> dialPlain(const Url& url, const std::map<std::string, std::string>& headers,
                                      std::chrono::milliseconds timeout) {
  return dialPlainOn(std::make_shared<IoThread>(), url, headers, timeout);
}

}  // namespace host::net::detail
