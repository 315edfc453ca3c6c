/*
 * Turns address-and-port text into one 16-byte form shared by IPv4 and IPv6, and recognises
 * loopback addresses in that form.
 */
#include "platform/tcp_endpoint.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <charconv>
#include <cstring>
#include <string>

namespace host::platform {

std::array<std::uint8_t, 16> ipv4Mapped(const std::uint8_t v4[4]) {
  std::array<std::uint8_t, 16> a{};
  a[10] = a[11] = 0xff;
  std::memcpy(a.data() + 12, v4, 4);
  return a;
}

bool tcpEndpoint::isLoopback() const {
  static const std::array<std::uint8_t, 16> v6Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static const std::uint8_t v4Prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (addr == v6Loopback) return true;
  return std::memcmp(addr.data(), v4Prefix, 12) == 0 && addr[12] == 127;
}

std::optional<tcpEndpoint> parseEndpoint(std::string_view text) {
  // The last colon starts the port, as an IPv6 host has colons of its own: "[::1]:80" splits into
  // "[::1]" and "80".
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string host(text.substr(0, colon));
  std::string_view portText = text.substr(colon + 1);
  std::uint16_t port = 0;
  auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // Numbers above 65535 come back through ec, and the end check turns down leftovers such as
  // "80x".
  if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size()) return std::nullopt;
  tcpEndpoint ep;
  ep.port = port;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), ep.addr.data()) != 1) return std::nullopt;
    return ep;
  }
  std::uint8_t v4[4];
  if (inet_pton(AF_INET, host.c_str(), v4) != 1) return std::nullopt;
  ep.addr = ipv4Mapped(v4);
  return ep;
}

}  // namespace host::platform
