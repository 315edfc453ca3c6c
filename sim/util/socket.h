#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace devicesim {

// An owned file descriptor; closed when the owner goes away.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Listens on 127.0.0.1:port (0 picks a free port); sets *actualPort. Invalid Fd on failure, errno kept.
Fd listenLoopback(int port, int* actualPort);
// Blocks until a connection arrives; invalid once the listener is shut down.
Fd acceptConnection(int listenFd);
Fd connectLoopback(int port);

bool readExact(int fd, void* buffer, size_t size);
bool writeAll(int fd, const void* data, size_t size);
inline bool writeAll(int fd, std::string_view data) { return writeAll(fd, data.data(), data.size()); }
// Reads until the peer closes the connection.
std::string readToEnd(int fd);
// Wakes every thread blocked on the socket (accept, read, write) without closing the descriptor.
void shutdownSocket(int fd);

}  // namespace devicesim
