#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace host::net {

// One outgoing TCP connection. One thread reads while others write; close() may come from any thread and makes
// reads and writes in progress fail.
class TcpConn {
 public:
  virtual ~TcpConn() = default;

  // Reads up to n bytes; 0 at the end of the stream. With a time limit, a read that takes longer fails with
  // "i/o timeout" and ends the connection.
  virtual Result<size_t> read(char* buf, size_t n, std::optional<std::chrono::milliseconds> limit = std::nullopt) = 0;
  // Writes all of data; with a time limit as for read.
  virtual Error writeAll(std::string_view data, std::optional<std::chrono::milliseconds> limit = std::nullopt) = 0;
  // Ends the connection in both directions. Safe to call repeatedly and from any thread.
  virtual void close() = 0;
};

using TcpConnPtr = std::unique_ptr<TcpConn>;

// Connects to host:port (a numeric address or a name).
Result<TcpConnPtr> dialTcp(const std::string& host, int port);

}  // namespace host::net
