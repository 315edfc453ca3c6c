#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace host::platform {

// One address of one of the machine's network interfaces, as the system lists it.
struct interfaceAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> ip{};  // IPv4 in the first 4 bytes
  bool up = false;                    // the interface is up (and, on Windows, operational)
  bool loopback = false;
  bool operator==(const interfaceAddress&) const = default;
};

// Every address of every interface; empty when the system cannot list them.
std::vector<interfaceAddress> interfaceAddresses();

// What a peer can be reached at: up interfaces only, no IPv6 link-local (fe80::/10, they need a zone) nor
// IPv4 link-local (169.254/16), no duplicates, IPv4 first; loopback only when nothing else is left.
std::vector<interfaceAddress> usableAddresses(const std::vector<interfaceAddress>& all, bool withV6);

// usableAddresses(interfaceAddresses()).
std::vector<interfaceAddress> localAddresses(bool withV6 = true);

}  // namespace host::platform
