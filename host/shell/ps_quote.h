#pragma once

#include <string>
#include <string_view>

namespace host {

// Text for the inside of a PowerShell single-quoted string: PowerShell ends such a string at ' and at the
// typographic quotes U+2018 to U+201B alike, so every one of them is doubled.
std::string psQuote(std::string_view text);

}  // namespace host
