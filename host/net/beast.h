#pragma once

// Boost.Asio/Beast types shared by the net sources only; nothing outside host/net includes this.

// Boost 1.74's asio/awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <functional>
#include <memory>

#include "net/http.h"
#include "net/tcp.h"
#include "net/websocket.h"

namespace host::net::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A request read by the server, which a WebSocket upgrade may take the connection from.
class ServerRequest : public Request {
 public:
  virtual const http::request<http::buffer_body>& message() const = 0;
  // Answers the upgrade and hands the connection, whose socket belongs to one of the server's I/O threads, to
  // the WebSocket; the server then neither answers nor reads it any more, and the connection's close() ends
  // the WebSocket. With home, a plain connection moves to that io_context first.
  virtual Result<WebSocketPtr> upgrade(size_t readLimit, asio::io_context* home = nullptr) = 0;
};

// The io_contexts of the server's connections, one thread each (setServerIoThreads; one unless set). A
// connection's waits for its client (handshake, headers, bodies) and, once it became a WebSocket, its socket
// work run on the thread of the context its socket was made on; a request's blocking work runs on a request
// thread. serverIo() is the first, which also runs the servers' timers; nextServerIo() gives them in turn, for
// accepted sockets.
asio::io_context& serverIo();
asio::io_context& nextServerIo();

// A TcpConn over a connected socket that belongs to ioc.
TcpConnPtr wrapTcpSocket(std::unique_ptr<asio::io_context> ioc, tcp::socket socket);

// Sets the options every WebSocket of the host uses (no compression, whole messages).
template <class Next>
void configureWebSocket(websocket::stream<Next>& ws) {
  websocket::permessage_deflate pmd;
  pmd.client_enable = false;
  pmd.server_enable = false;
  ws.set_option(pmd);
  ws.auto_fragment(false);
}

}  // namespace host::net::detail
