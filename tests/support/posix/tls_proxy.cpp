/*
 * Ends TLS on a loopback port and copies the decrypted bytes to and from a plain backend. The
 * accept loop makes a Pipe for each client, which does the handshake, connects to the backend and
 * then runs one copy loop per direction. The handlers all run on the single thread in ioc.run(),
 * so they share state without locks.
 */
#include "support/posix/tls_proxy.h"

#include <array>
#include <stdexcept>
#include <thread>
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

namespace host::test {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// One client connection and its backend connection, copying both ways until either side ends.
class Pipe : public std::enable_shared_from_this<Pipe> {
 public:
  Pipe(tcp::socket client, ssl::context& ctx, asio::io_context& ioc)
      : front_(std::move(client), ctx), back_(ioc) {}

  void start(int backendPort) {
    // The handlers hold self, so a Pipe lives as long as an operation is pending. This needs a
    // shared_ptr owner, which accept() provides.
    auto self = shared_from_this();
    front_.async_handshake(ssl::stream_base::server, [self, backendPort](boost::system::error_code ec) {
      if (ec) return self->stop();
      // The backend is contacted only after the handshake, so a client that refuses the
      // certificate never reaches it.
      self->back_.async_connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(backendPort)},
                                [self](boost::system::error_code ec2) {
                                  if (ec2) return self->stop();
                                  self->frontToBack();
                                  self->backToFront();
                                });
    });
  }

 private:
  void frontToBack() {
    auto self = shared_from_this();
    front_.async_read_some(asio::buffer(up_), [self](boost::system::error_code ec, size_t n) {
      if (ec) return self->stop();
      // The next read waits until all n bytes are written; otherwise it would overwrite up_ while
      // it is being sent.
      asio::async_write(self->back_, asio::buffer(self->up_.data(), n), [self](boost::system::error_code ec2, size_t) {
        if (ec2) return self->stop();
        self->frontToBack();
      });
    });
  }

  void backToFront() {
    auto self = shared_from_this();
    back_.async_read_some(asio::buffer(down_), [self](boost::system::error_code ec, size_t n) {
      if (ec) return self->stop();
      asio::async_write(self->front_, asio::buffer(self->down_.data(), n), [self](boost::system::error_code ec2, size_t) {
        if (ec2) return self->stop();
        self->backToFront();
      });
    });
  }

  // Closing both sockets cancels the other direction's pending operation. Its handler then calls
  // stop() again, where errors are ignored.
  void stop() {
    boost::system::error_code ignored;
    front_.lowest_layer().close(ignored);
    back_.close(ignored);
  }

  ssl::stream<tcp::socket> front_;
  tcp::socket back_;
  std::array<char, 65536> up_{}, down_{};
};

}  // namespace

struct TlsProxy::Impl {
  asio::io_context ioc;
  ssl::context ctx{ssl::context::tls_server};
  // Port 0 lets the system choose. The acceptor listens once constructed, so port() is valid
  // before the thread runs.
  tcp::acceptor acceptor{ioc, {asio::ip::make_address("127.0.0.1"), 0}};
  int backendPort;
  std::thread thread;

  void accept() {
    acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      std::make_shared<Pipe>(std::move(socket), ctx, ioc)->start(backendPort);
      accept();
    });
  }
};

TlsProxy::TlsProxy(int backendPort, const std::string& certFile, const std::string& keyFile)
    : impl_(std::make_unique<Impl>()) {
  impl_->backendPort = backendPort;
  impl_->ctx.use_certificate_chain_file(certFile);
  impl_->ctx.use_private_key_file(keyFile, ssl::context::pem);
  // An accept must be pending before the thread starts, or run() would find no work and return at
  // once.
  impl_->accept();
  impl_->thread = std::thread([this] { impl_->ioc.run(); });
}

TlsProxy::~TlsProxy() {
  impl_->ioc.stop();
  // The thread uses impl_, so it must end before impl_ is freed.
  impl_->thread.join();
}

int TlsProxy::port() const { return impl_->acceptor.local_endpoint().port(); }

}  // namespace host::test
