#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "webrtc/ice/net_address.h"

namespace host::webrtc {

// One ICE candidate (RFC 8445), UDP only.
struct iceCandidate {
  std::string foundation;
  std::uint32_t component = 1;
  std::uint32_t priority = 0;
  netAddress addr;
  std::string type;                   // "host", "srflx", "prflx" (a remote may also be "relay")
  std::optional<netAddress> related;  // srflx: its base

  std::string attribute() const;  // "candidate:1 1 udp 2130706431 192.0.2.1 5000 typ host" (no "a=")
  // Parses "candidate:..." (with or without "a="); nullopt for TCP, unresolvable names (mDNS ".local") or junk.
  static std::optional<iceCandidate> parse(std::string_view attribute);
};

// Type preferences: a direct path first, then one learned from checks, then one through a NAT's mapping.
constexpr std::uint32_t iceTypeHost = 126, iceTypePrflx = 110, iceTypeSrflx = 100, iceTypeRelay = 0;
std::uint32_t iceTypePreference(std::string_view type);

// (2^24) type preference + (2^8) local preference + (256 - component). localPreference: 0..65535, higher
// for the interface to try first.
std::uint32_t icePriority(std::uint32_t typePreference, std::uint32_t localPreference, std::uint32_t component = 1);

// The same foundation for candidates of one type on one base address, different ones otherwise.
std::string iceFoundation(std::string_view type, const netAddress& base);

iceCandidate hostCandidate(const netAddress& addr, std::uint32_t localPreference);
iceCandidate srflxCandidate(const netAddress& mapped, const netAddress& base, std::uint32_t localPreference);

}  // namespace host::webrtc
