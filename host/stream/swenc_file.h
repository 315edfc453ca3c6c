#pragma once

#include <set>
#include <string>
#include <string_view>

namespace host {

// The serials swenc.json marks for the software encoder (members whose value is true); nothing from a text
// that is not a JSON object.
std::set<std::string> parseSwEncFile(std::string_view text);

}  // namespace host
