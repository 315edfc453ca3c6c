#pragma once

#include <memory>
#include <string>
#include <thread>

#include "net/http.h"

namespace host::net {

// An HTTP server on a free loopback port, serving until the test ends.
class TestServer {
 public:
  explicit TestServer(Handler handler, const ServerLimits& limits = {}) : TestServer(std::move(handler), "", "", limits) {}
  // Over TLS with this certificate and key (Linux only).
  TestServer(Handler handler, const std::string& certFile, const std::string& keyFile, const ServerLimits& limits = {})
      : server_(std::make_unique<HttpServer>(std::move(handler))) {
    server_->setLimits(limits);
    Error err = certFile.empty() ? Error() : server_->useTls(certFile, keyFile);
    if (!err) err = server_->listen("127.0.0.1:0");
    if (err) throw std::runtime_error(err.text());
    thread_ = std::thread([this] { server_->serve(); });
  }
  // Waits for the connections too: their threads run the test's handlers, which must not outlive the test.
  ~TestServer() {
    server_->close();
    thread_.join();
    server_->waitConnections(std::chrono::seconds(10));
  }

  std::string url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + target;
  }
  std::string wsUrl(const std::string& target) const {
    return "ws://127.0.0.1:" + std::to_string(server_->port()) + target;
  }
  int port() const { return server_->port(); }

 private:
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
};

}  // namespace host::net
