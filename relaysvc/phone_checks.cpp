/*
 * Decides from path and role whether a phone's request may go on, and prepares what is passed to
 * the host. These are pure functions without shared state, so they can run on several threads at
 * once.
 */
#include "phone_checks.h"

#include <array>

#include "base/strings.h"
#include "net/url.h"

namespace relay {

namespace {

constexpr std::array kViewRefused = {"/api/pull",   "/api/push",   "/api/files", "/api/power",
                                     "/api/upload", "/api/emuact", "/api/apk"};

// Puts msg into the JSON unescaped, so it must contain no quotes, backslashes or control
// characters.
Refusal jsonRefusal(const char* msg) {
  return {403, "application/json", std::string("{\"ok\":false,\"msg\":\"") + msg + "\"}"};
}

}  // namespace

bool splitPhonePath(std::string_view path, std::string& hostId, std::string& rest) {
  if (!host::startsWith(path, "/h/")) return false;
  path.remove_prefix(3);
  size_t slash = path.find('/');
  // "/h/ab/api/x" gives "ab" and "/api/x"; "/h/ab" is refused for want of a second slash, "/h//x"
  // for its empty id.
  if (slash == 0 || slash == std::string_view::npos) return false;
  hostId = std::string(path.substr(0, slash));
  rest = std::string(path.substr(slash));
  return true;
}

std::optional<Refusal> pathRefusal(std::string_view path, std::string_view role) {
  // These paths are closed to every role, the owner's included.
  if (path == "/relay" || path == "/deskdiag" || host::startsWith(path, "/local/"))
    return Refusal{403, "text/plain; charset=utf-8", "forbidden\n"};
  if (role == "view")
    for (const char* p : kViewRefused)
      if (path == p) return jsonRefusal("朋友分享（只能看）不能做這個");
  if (path == "/api/reboot" && (role == "view" || role == "control")) return jsonRefusal("只有電腦主人可以重新開機");
  return std::nullopt;
}

// With token T, "a=1&k=x&%6B=y" becomes "a=1&k=T". A bare "k" without "=" is dropped too, because
// the key is then the whole part.
std::string rewriteQuery(std::string_view query, std::string_view token) {
  std::string out;
  for (const auto& part : host::split(query, '&', false)) {
    std::string_view key = std::string_view(part).substr(0, part.find('='));
    // Compared decoded: "%6B" and "k" are the same parameter to the host.
    if (host::net::percentDecode(key, true) == "k") continue;
    out += part;
    out += '&';
  }
  return out + "k=" + host::net::queryEscape(token);
}

}  // namespace relay
