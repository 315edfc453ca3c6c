#pragma once

// The byte stream under one server connection: the plain socket, or TLS over it. Included by host/net
// sources only; the TLS side keeps OpenSSL out of here.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/beast.h"

namespace host::net::detail {

// How a connection's close() reaches the WebSocket it became, and whether that WebSocket still lives.
using BecameWebSocket = std::function<void(std::function<void()> close, std::function<bool()> alive)>;

// Blocking reads and writes on the thread that serves the connection's request. The socket belongs to one of
// the server's io_contexts (nextServerIo()).
class ServerStream {
 public:
  virtual ~ServerStream() = default;

  // The TCP socket underneath, for addresses and for a shutdown that wakes a blocked read.
  virtual tcp::socket& socket() = 0;
  // The TLS handshake; nothing for a plain stream.
  virtual Error handshake() = 0;
  virtual size_t readSome(asio::mutable_buffer buffer, beast::error_code& ec) = 0;
  virtual size_t writeSome(const std::vector<asio::const_buffer>& buffers, beast::error_code& ec) = 0;
  // The same work started on the socket's io_context, whose thread then runs done: what a connection waits for
  // between requests holds no thread of its own. One operation at a time, and never beside a blocking one.
  using Done = std::function<void(const beast::error_code&)>;
  virtual void asyncHandshake(Done done) = 0;
  // Reads at least one byte into buffer.
  virtual void asyncFill(beast::flat_buffer& buffer, Done done) = 0;
  virtual void asyncReadHeader(beast::flat_buffer& buffer, http::request_parser<http::buffer_body>& parser,
                               Done done) = 0;
  // Reads on into the parser's body buffer: done once some of the body is in (what has arrived, not a full
  // buffer), or the body ended, or with need_buffer once the buffer is full.
  virtual void asyncReadBody(beast::flat_buffer& buffer, http::request_parser<http::buffer_body>& parser,
                             Done done) = 0;
  // Takes the stream over as a WebSocket answering the upgrade request req; the stream is spent afterwards.
  // With home, a plain stream's socket moves to that io_context first (a TLS stream stays where it is). The
  // WebSocket keeps hold alive as long as it lives.
  virtual Result<WebSocketPtr> acceptWebSocket(const http::request<http::buffer_body>& req, size_t readLimit,
                                               const BecameWebSocket& became, asio::io_context* home,
                                               std::shared_ptr<void> hold) = 0;

  // The synchronous stream Beast's http::read and asio::write expect.
  template <class Buffers>
  size_t read_some(const Buffers& buffers, beast::error_code& ec) {
    for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it)
      if (asio::mutable_buffer b(*it); b.size() > 0) return readSome(b, ec);
    ec = {};
    return 0;
  }
  template <class Buffers>
  size_t read_some(const Buffers& buffers) {
    return orThrow([&](beast::error_code& ec) { return read_some(buffers, ec); });
  }
  template <class Buffers>
  size_t write_some(const Buffers& buffers, beast::error_code& ec) {
    std::vector<asio::const_buffer> all(asio::buffer_sequence_begin(buffers), asio::buffer_sequence_end(buffers));
    return writeSome(all, ec);
  }
  template <class Buffers>
  size_t write_some(const Buffers& buffers) {
    return orThrow([&](beast::error_code& ec) { return write_some(buffers, ec); });
  }

 private:
  template <class Op>
  static size_t orThrow(Op op) {
    beast::error_code ec;
    size_t n = op(ec);
    if (ec) throw beast::system_error(ec);
    return n;
  }
};

// A stream over a plain accepted socket.
std::unique_ptr<ServerStream> plainServerStream(tcp::socket socket);

// The server's certificate and key, loaded once.
class ServerTls;
// Fails with the file and the reason when either cannot be used. On Windows there is no TLS server.
Result<std::shared_ptr<ServerTls>> loadServerTls(const std::string& certFile, const std::string& keyFile);
// A stream that speaks TLS over an accepted socket once handshake() succeeded.
std::unique_ptr<ServerStream> tlsServerStream(tcp::socket socket, std::shared_ptr<ServerTls> tls);

}  // namespace host::net::detail
