#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::net {

// Decodes %XX escapes (and "+" as a blank when plusIsSpace, as in query strings). Malformed escapes are kept.
std::string percentDecode(std::string_view s, bool plusIsSpace);

// The key=value pairs of a query string, decoded, in order.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query);

// Encodes s for use as a query value.
std::string queryEscape(std::string_view s);

// The URL without its query, for error texts: queries may carry tokens and secrets.
std::string withoutQuery(std::string_view url);

// "host:port" split at its last colon; brackets around an IPv6 host are removed.
bool splitHostPort(std::string_view addr, std::string& host, std::string& port);

}  // namespace host::net
