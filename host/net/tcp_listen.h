#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "net/tcp.h"

namespace host::net {

// Listens on 127.0.0.1:0, reads the port the system chose and stops listening.
Result<int> pickFreePort();

// A listening TCP socket that hands out accepted connections.
class TcpListener {
 public:
  virtual ~TcpListener() = default;
  virtual int port() const = 0;
  // Waits for the next connection.
  virtual Result<TcpConnPtr> accept() = 0;
};

// Listens on host:port (port 0 picks a free one).
Result<std::unique_ptr<TcpListener>> listenTcp(const std::string& host, int port);

}  // namespace host::net
