#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webrtc/ice/ice_agent.h"
#include "webrtc/ice/net_address.h"

namespace host::webrtc {

// One UDP socket the peer opened on a local interface address, and what a STUN server saw it as.
struct iceSocketAddress {
  int socket;
  netAddress local;
  std::optional<netAddress> mapped;  // srflxAnswer's, when a server answered
};

// The local candidates for the agent and the answer, from the sockets in the order of preference (the first
// interface is the one to try first): a host candidate each, and a server-reflexive one for each socket whose
// mapping differs from its own address (none behind no NAT, none twice for one mapping).
std::vector<iceLocal> gatherLocals(const std::vector<iceSocketAddress>& sockets);

// A STUN server named as "stun:host[:port]" (RFC 7064; the port defaults to 3478, an IPv6 host in brackets).
struct stunServer {
  std::string host;
  std::uint16_t port = 3478;
};
std::optional<stunServer> parseStunUrl(std::string_view url);

}  // namespace host::webrtc
