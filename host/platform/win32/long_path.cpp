/*
 * Rewrites absolute drive and network paths into extended-length form and leaves relative ones
 * without a prefix.
 */
#include "platform/win32/long_path.h"

#include "platform/win32/utf16.h"

namespace host::platform::win32 {

std::wstring systemPath(const std::string& path) {
  std::wstring wide = toWide(path);
  for (auto& c : wide)
    if (c == L'/') c = L'\\';
  if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  bool drive = wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\';
  if (drive) return L"\\\\?\\" + wide;
  // "\\srv\share" becomes "\\?\UNC\srv\share".
  if (wide.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + wide.substr(2);
  return wide;
}

}  // namespace host::platform::win32
