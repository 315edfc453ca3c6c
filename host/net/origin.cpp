/*
 * Decides whether a request's origin is acceptable. The origin is cut down to host[:port], then
 * compared without regard to case, first with the request's own host and then with glob patterns
 * such as those wsOrigins() gives.
 */
#include <string>

#include "base/strings.h"
#include "net/websocket.h"

#ifndef CORVANE_VENDOR_DOMAIN
#define CORVANE_VENDOR_DOMAIN "corvane.example"
#endif

namespace host::net {

const std::vector<std::string>& wsOrigins() {
  static const std::vector<std::string> origins = {
      CORVANE_VENDOR_DOMAIN,
      "www." CORVANE_VENDOR_DOMAIN,
      "app." CORVANE_VENDOR_DOMAIN,
      "*." CORVANE_VENDOR_DOMAIN,
      "localhost:*",
      "127.0.0.1:*",
  };
  return origins;
}

namespace {

// The host[:port] part of an origin such as "https://app.example:8443"; empty when it has none.
std::string originHost(std::string_view origin) {
  size_t scheme = origin.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = origin.substr(scheme + 3);
  size_t end = rest.find_first_of("/?#");
  rest = rest.substr(0, end);
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  return std::string(rest);
}

}  // namespace

bool originAllowed(const std::optional<std::string>& origin, const std::string& requestHost,
                   const std::vector<std::string>& patterns) {
  // A missing origin is allowed, while one present without "://", such as "null", yields an empty
  // host and is refused.
  if (!origin) return true;
  std::string host = originHost(*origin);
  if (host.empty()) return false;
  if (equalFold(host, requestHost)) return true;
  std::string lowered = toLower(host);
  for (const auto& pattern : patterns)
    if (globMatch(toLower(pattern), lowered)) return true;
  return false;
}

}  // namespace host::net
