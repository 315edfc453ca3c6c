/*
 * Takes URLs and query strings apart and builds new ones, purely on text. parseUrl checks an
 * absolute URL and fills in the default port and path, and resolveReference relies on that when it
 * joins a reference to such a base, for instance to follow a redirect. Its result is plain text
 * again and has not been checked by parseUrl.
 */
#include "net/url.h"

#include "base/strings.h"

namespace host::net {

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Both digits must lie inside s; in "%4" or "%zz" the "%" is copied as it is and the scan goes
    // on after it.
    if (c == '%' && i + 2 < s.size()) {
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(char(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    // Only a literal "+" turns into a blank; one decoded from "%2B" was pushed above.
    out.push_back(plusIsSpace && c == '+' ? ' ' : c);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // "a=1&&b" gives ("a", "1") and ("b", ""): empty pieces are skipped and a key without "=" gets
    // an empty value.
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    out.emplace_back(percentDecode(key, true), percentDecode(value, true));
  }
  return out;
}

std::string queryEscape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a byte such as 0xE9 indexes hex with 14 and 9 and gives "%E9"; a negative
  // char would index outside it.
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(char(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string withoutQuery(std::string_view url) { return std::string(url.substr(0, url.find('?'))); }

std::string wsURL(std::string url) {
  if (size_t at = url.find("https://"); at != std::string::npos) url.replace(at, 8, "wss://");
  if (size_t at = url.find("http://"); at != std::string::npos) url.replace(at, 7, "ws://");
  return url;
}

bool splitHostPort(std::string_view addr, std::string& host, std::string& port) {
  size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view h = addr.substr(0, colon);
  // "[::1]:80" gives "::1" and "80". The port is not checked and may be empty.
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  host = std::string(h);
  port = std::string(addr.substr(colon + 1));
  return true;
}

Result<Url> parseUrl(std::string_view text) {
  auto bad = [&](const char* why) { return fail<Url>(Error(std::string(why) + ": " + withoutQuery(text))); };
  size_t colon = text.find("://");
  if (colon == std::string_view::npos) return bad("not an absolute URL");
  Url url;
  url.scheme = toLower(text.substr(0, colon));
  std::string defaultPort;
  if (url.scheme == "http" || url.scheme == "ws") defaultPort = "80";
  else if (url.scheme == "https" || url.scheme == "wss") defaultPort = "443";
  else return bad("unsupported URL scheme");
  std::string_view rest = text.substr(colon + 3);
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  tail = tail.substr(0, tail.find('#'));
  if (authority.find('@') != std::string_view::npos) return bad("user information in URL");
  for (unsigned char c : authority)
    if (c <= ' ' || c >= 0x7f) return bad("invalid host in URL");
  url.hostPort = std::string(authority);
  size_t close = authority.rfind(']');
  size_t portColon = authority.rfind(':');
  // A colon inside brackets belongs to the address: in "[::1]" the last colon is before the "]",
  // so no port is cut off.
  if (portColon != std::string_view::npos && (close == std::string_view::npos || portColon > close)) {
    std::string_view port = authority.substr(portColon + 1);
    authority = authority.substr(0, portColon);
    if (!port.empty()) {
      auto n = parseInt(port);
      // The range test alone cannot tell "+80" from "80", so a sign is refused separately.
      if (!n || *n < 1 || *n > 65535 || port[0] == '+' || port[0] == '-') return bad("invalid port in URL");
      url.port = std::string(port);
    }
  }
  if (url.port.empty()) url.port = defaultPort;
  if (authority.size() >= 2 && authority.front() == '[' && authority.back() == ']')
    authority = authority.substr(1, authority.size() - 2);
  // Brackets left here were not one enclosing pair, as in "[::1".
  if (authority.empty() || authority.find_first_of("[]") != std::string_view::npos) return bad("invalid host in URL");
  url.host = std::string(authority);
  // The target is meant for a request line, which blanks and line breaks would split.
  for (unsigned char c : tail)
    if (c <= ' ' || c == 0x7f) return bad("invalid character in URL");
  url.target = tail.empty() || tail[0] == '?' ? "/" + std::string(tail) : std::string(tail);
  return {std::move(url), {}};
}

std::string resolveReference(const Url& base, std::string_view reference) {
  reference = reference.substr(0, reference.find('#'));
  size_t schemeEnd = reference.find("://");
  size_t firstSlash = reference.find_first_of("/?");
  if (schemeEnd != std::string_view::npos && schemeEnd < firstSlash) return std::string(reference);
  if (startsWith(reference, "//")) return base.scheme + ":" + std::string(reference);
  std::string origin = base.scheme + "://" + base.hostPort;
  if (startsWith(reference, "/")) return origin + std::string(reference);
  std::string_view basePath = std::string_view(base.target).substr(0, base.target.find('?'));
  if (reference.empty()) return origin + base.target;
  if (reference[0] == '?') return origin + std::string(basePath) + std::string(reference);
  // A relative path: drop base's last element, then settle "." and "..".
  std::string joined = std::string(basePath.substr(0, basePath.rfind('/') + 1)) + std::string(reference);
  // The query is set aside so that dots and slashes in it are left alone.
  size_t query = joined.find('?');
  std::string path = joined.substr(0, query);
  std::vector<std::string> kept;
  auto parts = split(path, '/');
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto& part = parts[i];
    bool last = i + 1 == parts.size();
    if (part == ".") {
      // A final "." or ".." names a folder, so an empty element keeps the closing slash: "/a/b/.."
      // becomes "/a/".
      if (last) kept.emplace_back();
    } else if (part == "..") {
      // With the base path "/a/b/c", "../d" joins to "/a/b/../d", drops "b" and gives "/a/d". The
      // first element stays, however many ".." follow.
      if (kept.size() > 1) kept.pop_back();
      if (last) kept.emplace_back();
    } else {
      kept.push_back(part);
    }
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) out += (i ? "/" : "") + kept[i];
  if (out.empty() || out[0] != '/') out = "/" + out;
  if (query != std::string::npos) out += joined.substr(query);
  return origin + out;
}

}  // namespace host::net
