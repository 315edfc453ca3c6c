#pragma once

// The server side of a connection's stream, plain or TLS, and of a WebSocket handshake over it. Included by
// host/net sources only.

#include <type_traits>
#include <utility>

#include "net/server_stream.h"
#include "net/ws_connection.h"

namespace host::net::detail {

// A plain stream's socket moved to home, so that its WebSocket runs on home's thread; anything else as it is.
template <class Next>
Next movedTo(Next next, asio::io_context* home) {
  if constexpr (std::is_same_v<Next, beast::tcp_stream>) {
    auto& socket = next.socket();
    auto& current = static_cast<asio::io_context&>(asio::query(socket.get_executor(), asio::execution::context));
    if (!home || &current == home) return next;
    beast::error_code ec;
    const auto protocol = socket.local_endpoint(ec).protocol();
    if (ec) return next;
    // No operation is pending on the socket (the server used it synchronously), so it can be released.
    const auto fd = socket.release(ec);
    if (ec) return next;
    tcp::socket moved(*home);
    moved.assign(protocol, fd, ec);
    return Next(std::move(moved));
  } else {
    (void)home;
    return next;
  }
}

// Answers the upgrade request req over next; keepAlive lives as long as the WebSocket (a TLS context).
template <class Next>
Result<WebSocketPtr> acceptWebSocketOver(Next next, const http::request<http::buffer_body>& req, size_t readLimit,
                                         const BecameWebSocket& became, std::shared_ptr<void> keepAlive,
                                         asio::io_context* home = nullptr) {
  websocket::stream<Next> ws(movedTo(std::move(next), home));
  configureWebSocket(ws);
  ws.read_message_max(readLimit);
  beast::error_code ec;
  ws.accept(req, ec);
  if (ec) return fail<WebSocketPtr>(Error("websocket: accept: " + ec.message()));
  auto accepted = std::make_unique<wsimpl::AsioWebSocket<Next>>(nullptr, std::move(ws), std::move(keepAlive));
  std::weak_ptr<wsimpl::Connection<Next>> conn = accepted->connection();
  became(
      [conn] {
        if (auto c = conn.lock()) c->closeNow();
      },
      [conn] { return !conn.expired(); });
  return {std::move(accepted), {}};
}

// A server stream over a Beast stream whose lowest layer is a tcp_stream; keepAlive is what next needs
// alive beside it (a TLS context).
template <class Next>
class BeastServerStream : public ServerStream {
 public:
  BeastServerStream(Next next, std::shared_ptr<void> keepAlive)
      : keepAlive_(std::move(keepAlive)), next_(std::move(next)) {}

  tcp::socket& socket() override { return beast::get_lowest_layer(next_).socket(); }
  Error handshake() override { return {}; }
  void asyncHandshake(Done done) override {
    asio::post(next_.get_executor(), [done = std::move(done)] { done({}); });
  }
  void asyncFill(beast::flat_buffer& buffer, Done done) override {
    next_.async_read_some(buffer.prepare(4096), [&buffer, done = std::move(done)](const beast::error_code& ec, size_t n) {
      buffer.commit(n);
      done(!ec && n == 0 ? beast::error_code(asio::error::eof) : ec);
    });
  }
  void asyncReadHeader(beast::flat_buffer& buffer, http::request_parser<http::buffer_body>& parser,
                       Done done) override {
    http::async_read_header(next_, buffer, parser,
                            [done = std::move(done)](const beast::error_code& ec, size_t) { done(ec); });
  }
  void asyncReadBody(beast::flat_buffer& buffer, http::request_parser<http::buffer_body>& parser,
                     Done done) override {
    const size_t room = parser.get().body().size;
    http::async_read_some(next_, buffer, parser,
                          [this, &buffer, &parser, room, done = std::move(done)](const beast::error_code& ec,
                                                                                 size_t) mutable {
                            // Only framing so far (a chunk's size line): read on until some of the body is in.
                            if (!ec && !parser.is_done() && parser.get().body().size == room)
                              return asyncReadBody(buffer, parser, std::move(done));
                            done(ec);
                          });
  }
  size_t readSome(asio::mutable_buffer buffer, beast::error_code& ec) override { return next_.read_some(buffer, ec); }
  size_t writeSome(const std::vector<asio::const_buffer>& buffers, beast::error_code& ec) override {
    return next_.write_some(buffers, ec);
  }
  Result<WebSocketPtr> acceptWebSocket(const http::request<http::buffer_body>& req, size_t readLimit,
                                       const BecameWebSocket& became, asio::io_context* home,
                                       std::shared_ptr<void> hold) override {
    // hold may own a null pointer (a count's slot), so it is kept whatever it points to.
    std::shared_ptr<void> both =
        std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(keepAlive_, std::move(hold));
    return acceptWebSocketOver(std::move(next_), req, readLimit, became, std::move(both), home);
  }

 protected:
  std::shared_ptr<void> keepAlive_;  // declared first: next_ may use it
  Next next_;
};

}  // namespace host::net::detail
