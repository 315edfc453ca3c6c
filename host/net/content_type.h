#pragma once

#include <string>
#include <string_view>

namespace host {

// The Content-Type of a file from its extension, else from its first bytes (up to 512).
std::string contentTypeFor(std::string_view name, std::string_view head);

}  // namespace host
