#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host::net {

// The HTTP date form of a time in seconds since 1970 (UTC): "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDate(std::int64_t unixSeconds);

// Reads a date in that form back; nothing for any other text.
std::optional<std::int64_t> parseHttpDate(std::string_view text);

}  // namespace host::net
