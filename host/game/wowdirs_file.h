#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// The game roots wowdirs.json lists (the strings of a JSON array, in order); nothing from any other text.
std::vector<std::string> parseWowDirsFile(std::string_view text);

}  // namespace host
