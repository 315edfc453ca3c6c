#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host::webrtc {

struct stunServer {
  std::string host;  // a name or a numeric address (IPv6 without its brackets)
  std::uint16_t port = 3478;
  bool operator==(const stunServer&) const = default;
};

// The first usable "stun:host[:port]" of urls (stuns: and turn: are skipped, as is anything after '?').
std::optional<stunServer> firstStunServer(const std::vector<std::string>& urls);

}  // namespace host::webrtc
