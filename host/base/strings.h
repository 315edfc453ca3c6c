#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

std::string_view trimSpace(std::string_view s);
std::string toLower(std::string_view s);
bool equalFold(std::string_view a, std::string_view b);
bool startsWith(std::string_view s, std::string_view prefix);
bool contains(std::string_view s, std::string_view part);

// Pieces of s between separators; keepEmpty=false drops empty pieces.
std::vector<std::string> split(std::string_view s, char sep, bool keepEmpty = true);
// Whitespace-separated fields.
std::vector<std::string> fields(std::string_view s);

// A whole decimal integer with optional sign, or nothing.
std::optional<long long> parseInt(std::string_view s);

// s with every control character written out, so that text from outside stays on one line of a log or a
// tab-separated record: "\n", "\r", "\t" and "\xNN" (other bytes below 0x20, and 0x7f). Everything else,
// UTF-8 included, passes unchanged.
std::string escapeControls(std::string_view s);

// True when s is well-formed UTF-8.
bool isValidUtf8(std::string_view s);

// Shell-style wildcard match ("*", "?", "[...]") of a whole text.
bool globMatch(std::string_view pattern, std::string_view text);

}  // namespace host
