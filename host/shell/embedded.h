#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The files carried inside the program, in the order they are unpacked into the tools folder.
const std::vector<std::string>& embeddedNames();
// One of them by name, or nothing when the program does not carry it.
std::optional<std::string_view> embeddedFile(const std::string& name);

}  // namespace host
