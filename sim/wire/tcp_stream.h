#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace devicesim {

// A blocking TCP connection to 127.0.0.1, on Linux and Windows alike.
class TcpStream {
 public:
  // Null with *error set (the system's text, e.g. "Connection refused") when nobody listens.
  static std::unique_ptr<TcpStream> connectLoopback(int port, std::string* error);
  ~TcpStream();
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  bool readExact(void* buffer, size_t size);
  // Up to size bytes as they arrive; 0 once the peer has closed the connection.
  size_t readSome(void* buffer, size_t size);
  std::string readToEnd();
  bool writeAll(std::string_view data);

 private:
  struct Impl;
  explicit TcpStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace devicesim
