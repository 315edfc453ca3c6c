#pragma once

#include <string>
#include <string_view>

namespace host::platform::win32 {

// The host speaks UTF-8; Windows' wide functions speak UTF-16. Invalid sequences become U+FFFD.
std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

}  // namespace host::platform::win32
