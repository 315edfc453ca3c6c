/*
 * Picks the first entry of a URL list that parses as a plain STUN address, splitting it into host
 * and port; entries that fail to parse are passed over without an error.
 */
#include "webrtc/peer/stun_url.h"

#include "base/strings.h"

namespace host::webrtc {

namespace {

std::optional<stunServer> parseStunUrl(std::string_view url) {
  std::string_view rest = trimSpace(url);
  if (!startsWith(rest, "stun:")) return std::nullopt;
  rest.remove_prefix(5);
  if (startsWith(rest, "//")) rest.remove_prefix(2);
  rest = rest.substr(0, rest.find('?'));
  stunServer s;
  std::string_view portText;
  // Brackets keep an IPv6 address's colons apart from the port's: "[::1]:3479" gives host "::1"
  // and port text "3479".
  if (startsWith(rest, "[")) {
    size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    s.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return std::nullopt;
      portText = rest.substr(1);
    }
  } else {
    size_t colon = rest.find(':');
    s.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) portText = rest.substr(colon + 1);
    if (s.host.find(':') != std::string::npos) return std::nullopt;
  }
  if (s.host.empty()) return std::nullopt;
  // A colon with nothing after it also comes here, so an empty port is parsed rather than replaced
  // by the default.
  if (!portText.empty() || rest.find(':') != std::string_view::npos) {
    auto port = parseInt(portText);
    if (!port || *port < 1 || *port > 65535) return std::nullopt;
    s.port = std::uint16_t(*port);
  }
  return s;
}

}  // namespace

std::optional<stunServer> firstStunServer(const std::vector<std::string>& urls) {
  for (const std::string& url : urls)
    if (auto s = parseStunUrl(url)) return s;
  return std::nullopt;
}

}  // namespace host::webrtc
