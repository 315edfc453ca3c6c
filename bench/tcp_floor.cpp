// The floor under the relay's forwarding: a bare TCP forwarder that reads and writes and does nothing else.
// `tcp_floor TARGET_PORT READY_FILE` listens on a free loopback port, writes it to READY_FILE, and joins every connection it accepts
// to 127.0.0.1:TARGET_PORT with one thread per direction (blocking read, blocking write).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

void copy(int from, int to) {
  static thread_local char buf[65536];
  while (true) {
    ssize_t n = ::read(from, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(to, buf + off, static_cast<size_t>(n - off));
      if (w <= 0) goto done;
      off += w;
    }
  }
done:
  ::shutdown(to, SHUT_WR);
  ::shutdown(from, SHUT_RD);
}

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tcp_floor TARGET_PORT READY_FILE\n");
    return 2;
  }
  const int target = std::atoi(argv[1]);
  int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in any = loopback(0);
  if (::bind(lfd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || ::listen(lfd, 128) != 0) return 1;
  socklen_t len = sizeof any;
  ::getsockname(lfd, reinterpret_cast<sockaddr*>(&any), &len);
  if (std::FILE* ready = std::fopen(argv[2], "w")) {
    std::fprintf(ready, "%d\n", ntohs(any.sin_port));
    std::fclose(ready);
  }
  while (true) {
    int in = ::accept(lfd, nullptr, nullptr);
    if (in < 0) continue;
    int out = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = loopback(target);
    if (::connect(out, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ::close(in);
      ::close(out);
      continue;
    }
    int one = 1;
    ::setsockopt(in, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread([in, out] {
      std::thread back([in, out] { copy(out, in); });
      copy(in, out);
      back.join();
      ::close(in);
      ::close(out);
    }).detach();
  }
}
