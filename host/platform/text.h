#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::platform {

// GBK (code page 936) bytes as UTF-8, or nothing when they are not valid GBK.
std::optional<std::string> gbkToUtf8(std::string_view bytes);

}  // namespace host::platform
