/*
 * Binds a listening TCP socket and turns each accepted connection into a TcpConn through
 * wrapTcpSocket. A listener is usable only after open() succeeded, which listenTcp and
 * pickFreePort check before they use it or hand it out.
 */
#include "net/tcp_listen.h"

#include "net/beast.h"

namespace host::net {

using namespace detail;

namespace {

class AsioTcpListener final : public TcpListener {
 public:
  AsioTcpListener() : acceptor_(ioc_) {}

  Error open(const std::string& host, int port) {
    beast::error_code ec;
    // Takes a numeric address, not a name. Each later step runs only while ec is clear, so the
    // first failure is the one reported.
    tcp::endpoint ep(asio::ip::make_address(host, ec), static_cast<unsigned short>(port));
    if (!ec) acceptor_.open(ep.protocol(), ec);
    if (!ec) acceptor_.bind(ep, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) port_ = acceptor_.local_endpoint(ec).port();
    if (ec) return Error("listen tcp " + host + ":" + std::to_string(port) + ": " + ec.message());
    return Error();
  }

  int port() const override { return port_; }

  Result<TcpConnPtr> accept() override {
    // A context per connection lets the connection outlive the listener.
    auto ioc = std::make_unique<asio::io_context>();
    tcp::socket socket(*ioc);
    beast::error_code ec;
    acceptor_.accept(socket, ec);
    if (ec) return fail<TcpConnPtr>(Error("accept tcp: " + ec.message()));
    return {wrapTcpSocket(std::move(ioc), std::move(socket)), {}};
  }

 private:
  asio::io_context ioc_;
  tcp::acceptor acceptor_;
  int port_ = 0;
};

}  // namespace

Result<int> pickFreePort() {
  // Destroyed on return, so the port is no longer held when the caller gets its number.
  AsioTcpListener listener;
  if (Error err = listener.open("127.0.0.1", 0)) return fail<int>(err);
  return {listener.port(), {}};
}

Result<std::unique_ptr<TcpListener>> listenTcp(const std::string& host, int port) {
  auto listener = std::make_unique<AsioTcpListener>();
  if (Error err = listener->open(host, port)) return fail<std::unique_ptr<TcpListener>>(err);
  return {std::move(listener), {}};
}

}  // namespace host::net
