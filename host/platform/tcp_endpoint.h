#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace host::platform {

// An IPv4 or IPv6 TCP endpoint. IPv4 addresses are kept in their IPv4-mapped IPv6 form, so a dual-stack
// listener's view of a peer compares equal to the peer's own.
struct tcpEndpoint {
  std::array<std::uint8_t, 16> addr{};
  std::uint16_t port = 0;
  bool operator==(const tcpEndpoint&) const = default;
  bool isLoopback() const;
};

// The mapped form of an IPv4 address given in network byte order.
std::array<std::uint8_t, 16> ipv4Mapped(const std::uint8_t v4[4]);

// An endpoint as a server reports it ("127.0.0.1:80", "[::1]:80"), or nothing.
std::optional<tcpEndpoint> parseEndpoint(std::string_view text);

}  // namespace host::platform
