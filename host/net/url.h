#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace host::net {

// Decodes %XX escapes (and "+" as a blank when plusIsSpace, as in query strings). Malformed escapes are kept.
std::string percentDecode(std::string_view s, bool plusIsSpace);

// The key=value pairs of a query string, decoded, in order.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query);

// Encodes s for use as a query value.
std::string queryEscape(std::string_view s);

// The URL without its query, for error texts: queries may carry tokens and secrets.
std::string withoutQuery(std::string_view url);

// An HTTP URL as a WebSocket URL: the first "https://" becomes "wss://", then the first "http://" "ws://".
std::string wsURL(std::string url);

// "host:port" split at its last colon; brackets around an IPv6 host are removed.
bool splitHostPort(std::string_view addr, std::string& host, std::string& port);

// An absolute http, https, ws or wss URL taken apart.
struct Url {
  std::string scheme;    // lower case
  std::string hostPort;  // as written, for the Host header
  std::string host;      // without brackets
  std::string port;      // the scheme's default when not written
  std::string target;    // path and query, at least "/"
  bool secure() const { return scheme == "https" || scheme == "wss"; }
};

// An error (without the URL's query) for anything but an absolute URL of those four schemes with a host.
Result<Url> parseUrl(std::string_view url);

// The URL a reference such as a Location header leads to from base: absolute, "//host/...", "/path",
// "?query" or a path relative to base's folder.
std::string resolveReference(const Url& base, std::string_view reference);

}  // namespace host::net
