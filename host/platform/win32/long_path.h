#pragma once

#include <string>

namespace host::platform::win32 {

// The path for the wide file functions. Absolute paths get the extended-length form: no MAX_PATH limit, and a
// name such as "CON", "nul.txt" or "a." names a plain file in its folder instead of a device or a shortened
// name.
std::wstring systemPath(const std::string& path);

}  // namespace host::platform::win32
