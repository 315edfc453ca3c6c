/*
 * Prepares the two ends of ICE gathering: it reads the STUN server's URL into host and port, and
 * later turns the opened sockets with their mapped addresses into local candidates. The host
 * candidates come first in the list, then the server-reflexive ones, both in socket order.
 */
#include "webrtc/ice/ice_gathering.h"

#include <algorithm>
#include <charconv>

namespace host::webrtc {

std::vector<iceLocal> gatherLocals(const std::vector<iceSocketAddress>& sockets) {
  std::vector<iceLocal> out;
  std::vector<netAddress> mappings;
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    // Spread over the 16 bits so that later interfaces stay below earlier ones however many there are.
    auto preference = static_cast<std::uint32_t>(65535 - std::min<std::size_t>(i, 255) * 256);
    out.push_back({sockets[i].socket, hostCandidate(sockets[i].local, preference)});
  }
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    const auto& s = sockets[i];
    // A linear search does for the few mappings there are; the first socket with a mapping keeps
    // it.
    if (!s.mapped || *s.mapped == s.local || std::find(mappings.begin(), mappings.end(), *s.mapped) != mappings.end())
      continue;
    mappings.push_back(*s.mapped);
    // The same formula as for the host candidate of socket i, so both rank alike among their type:
    // 65535 for i = 0, 65279 for i = 1, and 255 from i = 255 on.
    auto preference = static_cast<std::uint32_t>(65535 - std::min<std::size_t>(i, 255) * 256);
    out.push_back({s.socket, srflxCandidate(*s.mapped, s.local, preference)});
  }
  return out;
}

std::optional<stunServer> parseStunUrl(std::string_view url) {
  constexpr std::string_view scheme = "stun:";
  if (url.substr(0, scheme.size()) != scheme) return std::nullopt;
  url.remove_prefix(scheme.size());
  stunServer s;
  std::string_view rest;
  if (!url.empty() && url.front() == '[') {
    auto close = url.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    s.host = std::string(url.substr(1, close - 1));
    if (!netAddress::parse(s.host, 0) || !netAddress::parse(s.host, 0)->v6) return std::nullopt;
    rest = url.substr(close + 1);
  } else {
    auto colon = url.find(':');
    s.host = std::string(url.substr(0, colon));
    // rest keeps its colon, so "host:" is refused below while "host" takes the default port. An
    // IPv6 address without brackets fails there too: "2001:db8::1" leaves "db8::1" as the port.
    rest = colon == std::string_view::npos ? std::string_view() : url.substr(colon);
  }
  if (s.host.empty() || s.host.find_first_of("/?#@ ") != std::string::npos) return std::nullopt;
  if (!rest.empty()) {
    if (rest.front() != ':' || rest.size() < 2) return std::nullopt;
    rest.remove_prefix(1);
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), s.port);
    if (ec != std::errc() || end != rest.data() + rest.size() || s.port == 0) return std::nullopt;
  }
  return s;
}

}  // namespace host::webrtc
