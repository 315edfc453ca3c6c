#pragma once

#include <memory>
#include <string>

namespace host::test {

// A TLS front for a plain loopback server: accepts TLS connections on a free loopback port with the given
// certificate chain and key, and passes the bytes on to the backend port (HTTP and WebSocket alike).
class TlsProxy {
 public:
  TlsProxy(int backendPort, const std::string& certFile, const std::string& keyFile);
  ~TlsProxy();
  int port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host::test
