#pragma once

// The WebSocket over an open Beast stream, plain or TLS; included by host/net sources only.

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "net/beast.h"
#include "net/url.h"

namespace host::net::detail {


// All socket work of one WebSocket runs on its own io_context thread; the blocking calls below hand work to
// it and wait. Beast then keeps its automatic ping answers and our sends from interleaving on the wire,
// which blocking calls from two threads could not.
template <class Next>
class AsioWebSocket final : public WebSocket {
 public:
  // keepAlive holds what the stream needs for its life (a TLS context).
  AsioWebSocket(std::unique_ptr<asio::io_context> ioc, websocket::stream<Next> ws,
                std::shared_ptr<void> keepAlive = nullptr)
      : keepAlive_(std::move(keepAlive)),
        ioc_(std::move(ioc)),
        ws_(std::move(ws)),
        sendTimer_(*ioc_),
        work_(asio::make_work_guard(*ioc_)) {
    thread_ = std::thread([this] { ioc_->run(); });
  }

  ~AsioWebSocket() override {
    closeNow();
    work_.reset();
    thread_.join();
  }

  Result<Message> read() override {
    auto done = std::make_shared<std::promise<Result<Message>>>();
    auto result = done->get_future();
    asio::post(*ioc_, [this, done] {
      if (closed_) {
        done->set_value(fail<Message>(Error("websocket: connection closed")));
        return;
      }
      ws_.async_read(readBuf_, [this, done](beast::error_code ec, size_t) {
        if (ec) {
          done->set_value(fail<Message>(Error(describe(ec))));
          return;
        }
        Message m{beast::buffers_to_string(readBuf_.data()), ws_.got_binary()};
        readBuf_.consume(readBuf_.size());
        done->set_value({std::move(m), {}});
      });
    });
    return result.get();
  }

  void setReadLimit(size_t bytes) override {
    asio::post(*ioc_, [this, bytes] { ws_.read_message_max(bytes); });
  }

  Error sendText(std::string_view text, std::optional<std::chrono::milliseconds> limit) override {
    return send(text, false, limit);
  }

  Error sendBinary(std::string_view data, std::optional<std::chrono::milliseconds> limit) override {
    return send(data, true, limit);
  }

  void close(int status, std::string_view reason) override {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::string why(reason);
    asio::post(*ioc_, [this, done, status, why] {
      if (closed_) {
        done->set_value();
        return;
      }
      beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(2));
      ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(status), why),
                      [done](beast::error_code) { done->set_value(); });
    });
    finished.wait();
    closeNow();
  }

  void closeNow() override {
    asio::post(*ioc_, [this] {
      if (closed_) return;
      closed_ = true;
      beast::error_code ec;
      auto& sock = beast::get_lowest_layer(ws_).socket();
      sock.shutdown(tcp::socket::shutdown_both, ec);
      sock.close(ec);
      sendTimer_.cancel();
    });
  }

 private:
  static std::string describe(const beast::error_code& ec) {
    if (ec == websocket::error::closed) return "websocket: closed by peer";
    if (ec == websocket::error::message_too_big) return "websocket: read limited at the message size";
    if (ec == asio::error::operation_aborted) return "websocket: connection closed";
    return "websocket: " + ec.message();
  }

  Error send(std::string_view data, bool binary, std::optional<std::chrono::milliseconds> limit) {
    // One message at a time, so each leaves whole; the io thread then never has two writes in flight.
    std::lock_guard lock(sendMu_);
    auto done = std::make_shared<std::promise<Error>>();
    auto result = done->get_future();
    asio::post(*ioc_, [this, done, data, binary, limit] {
      if (closed_) {
        done->set_value(Error("websocket: connection closed"));
        return;
      }
      const auto generation = ++sendGeneration_;
      if (limit) {
        sendTimer_.expires_after(*limit);
        sendTimer_.async_wait([this, generation](beast::error_code ec) {
          if (ec || generation != sendGeneration_ || !sending_) return;
          timedOut_ = true;
          beast::error_code ignored;
          beast::get_lowest_layer(ws_).socket().close(ignored);
          closed_ = true;
        });
      }
      sending_ = true;
      ws_.binary(binary);
      ws_.async_write(asio::buffer(data.data(), data.size()), [this, done](beast::error_code ec, size_t) {
        sending_ = false;
        sendTimer_.cancel();
        if (!ec) {
          done->set_value(Error());
        } else if (timedOut_) {
          done->set_value(Error("websocket: send timed out"));
        } else {
          done->set_value(Error(describe(ec)));
        }
      });
    });
    return result.get();
  }

  std::shared_ptr<void> keepAlive_;
  std::unique_ptr<asio::io_context> ioc_;
  websocket::stream<Next> ws_;
  asio::steady_timer sendTimer_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
  std::mutex sendMu_;
  beast::flat_buffer readBuf_;
  // Touched only on the io thread.
  bool closed_ = false;
  bool sending_ = false;
  bool timedOut_ = false;
  std::uint64_t sendGeneration_ = 0;
};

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
  return {std::make_unique<AsioWebSocket<Next>>(std::move(ioc), std::move(ws), std::move(keepAlive)), {}};
}

}  // namespace host::net::detail
