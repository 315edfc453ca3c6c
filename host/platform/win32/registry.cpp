#include <windows.h>

#include "platform/registry.h"
#include "platform/win32/utf16.h"

namespace host::platform {

namespace {

HKEY rootKey(RegRoot root) { return root == RegRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

}  // namespace

// RRF_RT_REG_SZ alone reads REG_EXPAND_SZ values too, expanded: asking for REG_EXPAND_SZ without RRF_NOEXPAND is
// refused as an invalid parameter on some Windows versions and under wine.
std::optional<std::string> regReadString(RegRoot root, const std::string& key, const std::string& value) {
  std::wstring wkey = win32::toWide(key), wvalue = win32::toWide(value);
  DWORD bytes = 0;
  if (RegGetValueW(rootKey(root), wkey.c_str(), wvalue.c_str(), RRF_RT_REG_SZ, nullptr,
                   nullptr, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  if (RegGetValueW(rootKey(root), wkey.c_str(), wvalue.c_str(), RRF_RT_REG_SZ, nullptr,
                   data.data(), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  data.resize(wcsnlen(data.c_str(), data.size()));
  return win32::toUtf8(data);
}

std::optional<std::vector<std::string>> regSubKeys(RegRoot root, const std::string& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(rootKey(root), win32::toWide(key).c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &h) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::vector<std::string> names;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD len = 256;
    LONG r = RegEnumKeyExW(h, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r == ERROR_SUCCESS) names.push_back(win32::toUtf8(std::wstring_view(name, len)));
  }
  RegCloseKey(h);
  return names;
}

std::vector<std::string> installDrives() { return {"C:", "D:", "E:"}; }

}  // namespace host::platform
