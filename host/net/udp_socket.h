#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace host::net {

// An IPv4 or IPv6 address with a UDP port.
struct udpEndpoint {
  bool v6 = false;
  std::array<std::uint8_t, 16> ip{};  // IPv4 in the first 4 bytes
  std::uint16_t port = 0;
  bool operator==(const udpEndpoint&) const = default;
};

// UDP sockets that one thread reads together and any thread sends on without blocking. Sockets are opened
// before the set is shared; they close with it.
class udpSockets {
 public:
  udpSockets();
  ~udpSockets();
  udpSockets(const udpSockets&) = delete;
  udpSockets& operator=(const udpSockets&) = delete;

  // Binds a socket to local (port 0: any free one); its index.
  Result<int> open(const udpEndpoint& local);
  int size() const;
  udpEndpoint local(int s) const;  // with the port the system chose

  // Sends one datagram now or not at all: false when the socket's buffer is full or the send failed.
  bool sendTo(int s, std::string_view datagram, const udpEndpoint& to);
  // The next datagram waiting on socket s into buf (resized to it); false when none waits.
  bool receive(int s, std::string& buf, udpEndpoint& from);

  // The reading thread: returns once a socket may have a datagram, wake() was called or deadline passed.
  void waitUntil(std::chrono::steady_clock::time_point deadline);
  // Any thread: makes the reader's wait return.
  void wake();

 private:
  struct impl;
  std::unique_ptr<impl> p_;
};

// The addresses of a name (numeric addresses at once). A name the resolver does not answer within limit
// gives nothing; the lookup left behind ends by itself.
std::vector<udpEndpoint> resolveUdp(const std::string& name, std::uint16_t port, std::chrono::milliseconds limit);

}  // namespace host::net
