/*
 * Wraps file descriptors and the blocking socket calls used on the loopback interface.
 * listenLoopback, acceptConnection and connectLoopback return an owning Fd, which is invalid on
 * failure, while the transfer functions borrow a plain descriptor and leave it open. Transfers
 * loop over partial results and retry when a signal interrupts them.
 */
#include "util/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devicesim {

Fd& Fd::operator=(Fd&& other) noexcept {
  // The other object lets go before this one takes over, so the descriptor has one owner
  // throughout. The self check keeps an object from emptying itself.
  if (this != &other) reset(other.release());
  return *this;
}

int Fd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

static sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port and address go in network byte order: port 5037 is 0x13AD and is stored as the bytes 13
  // AD.
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

Fd listenLoopback(int port, int* actualPort) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return {};
  int one = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr = loopback(port);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  if (::listen(fd.get(), 64) != 0) return {};
  // getsockname overwrites addr with the bound address, which is how a request for port 0 learns
  // the port the system picked.
  socklen_t len = sizeof addr;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  if (actualPort) *actualPort = ntohs(addr.sin_port);
  return fd;
}

Fd acceptConnection(int listenFd) {
  for (;;) {
    // An accepted socket does not inherit close-on-exec from the listener, so the flag is asked
    // for again.
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return Fd(fd);
    }
    // A signal, or a client that gave up while queued, says nothing about the listener, so the
    // loop waits for the next connection.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return {};
  }
}

Fd connectLoopback(int port) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return {};
  sockaddr_in addr = loopback(port);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  int one = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// A stream may deliver less than asked: if 8 bytes are wanted and 3 arrive, p moves on by 3 and 5
// remain. False means an error or an early end, and the buffer may then be partly filled.
bool readExact(int fd, void* buffer, size_t size) {
  auto* p = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const void* data, size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    // send works on sockets only, so pipes and files fall back to write.
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string readToEnd(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // An error ends the loop just as end of file does, so the caller gets what arrived until then.
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

void shutdownSocket(int fd) {
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

}  // namespace devicesim
