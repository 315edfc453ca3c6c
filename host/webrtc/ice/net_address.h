#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host::webrtc {

// An IPv4 or IPv6 address with a UDP port. Parsed and written here rather than by the system's socket
// library, so both systems accept and print exactly the same forms.
struct netAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> ip{};  // IPv4 in the first 4 bytes, the rest zero
  std::uint16_t port = 0;
  bool operator==(const netAddress&) const = default;

  std::string ipText() const;  // "192.0.2.1" / "2001:db8::1" (RFC 5952's short form)
  std::string text() const;    // "192.0.2.1:5000" / "[2001:db8::1]:5000"
  // Numeric forms only: dotted quads (no leading zeros) and IPv6 with "::" and a trailing dotted quad; no
  // names, no zone ("%eth0").
  static std::optional<netAddress> parse(std::string_view ip, std::uint16_t port);
};

}  // namespace host::webrtc
