/*
 * Reads, lists, writes and deletes registry entries for callers that speak UTF-8, converting names
 * and text to UTF-16 at each call. Both writers go through setValue, which creates the key when it
 * is missing, while the readers never create anything. Readers report failure as an empty
 * optional, without the reason; the writers and the key deletion return an Error built from the
 * code the registry call itself returned. No key handle outlives the function that opened it.
 */
#include <windows.h>

#include "platform/registry.h"
#include "platform/win32/os_error.h"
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
  // The first call gave only the size in bytes. "abc" with its terminator takes 8 bytes, so this
  // makes 8 / 2 + 1 = 5 characters: one spare, zero-filled.
  std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  // This can still fail after the first call succeeded, for instance when another program made the
  // value longer in between.
  if (RegGetValueW(rootKey(root), wkey.c_str(), wvalue.c_str(), RRF_RT_REG_SZ, nullptr,
                   data.data(), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  // The buffer is longer than the text, so it is cut at the first NUL; otherwise terminators would
  // end up inside the returned string.
  data.resize(wcsnlen(data.c_str(), data.size()));
  return win32::toUtf8(data);
}

// An existing key without subkeys gives an empty vector; nothing is returned only when the key
// cannot be opened.
std::optional<std::vector<std::string>> regSubKeys(RegRoot root, const std::string& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(rootKey(root), win32::toWide(key).c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &h) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::vector<std::string> names;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    // Set again on each pass: the call takes the buffer size here and overwrites it with the
    // name's length without the terminator. Key names have at most 255 characters, so 256 always
    // holds one.
    DWORD len = 256;
    LONG r = RegEnumKeyExW(h, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r == ERROR_SUCCESS) names.push_back(win32::toUtf8(std::wstring_view(name, len)));
  }
  RegCloseKey(h);
  return names;
}

namespace {

// Stores bytes of data as they are under the given type, so the caller must supply the layout that
// type demands. The error names the key when opening or creating it failed, and the value when
// writing failed.
Error setValue(RegRoot root, const std::string& key, const std::string& value, DWORD type, const void* data,
               DWORD bytes) {
  HKEY h = nullptr;
  LONG r = RegCreateKeyExW(rootKey(root), win32::toWide(key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h,
                           nullptr);
  if (r != ERROR_SUCCESS) return win32::osError("registry " + key, static_cast<unsigned long>(r));
  r = RegSetValueExW(h, win32::toWide(value).c_str(), 0, type, static_cast<const BYTE*>(data), bytes);
  RegCloseKey(h);
  if (r != ERROR_SUCCESS) return win32::osError("registry " + value, static_cast<unsigned long>(r));
  return Error();
}

}  // namespace

Error regSetString(RegRoot root, const std::string& key, const std::string& value, const std::string& data) {
  std::wstring wide = win32::toWide(data);
  // The size is in bytes and must count the terminator: "ab" is stored as (2 + 1) * 2 = 6 bytes.
  return setValue(root, key, value, REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

Error regSetNumber(RegRoot root, const std::string& key, const std::string& value, std::uint32_t data) {
  DWORD v = data;
  return setValue(root, key, value, REG_DWORD, &v, sizeof v);
}

std::optional<std::uint32_t> regReadNumber(RegRoot root, const std::string& key, const std::string& value) {
  DWORD v = 0, bytes = sizeof v;
  // The type filter makes a value of another type fail, so text that looks like a number is not
  // converted.
  if (RegGetValueW(rootKey(root), win32::toWide(key).c_str(), win32::toWide(value).c_str(), RRF_RT_REG_DWORD,
                   nullptr, &v, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  return v;
}

bool regDeleteValue(RegRoot root, const std::string& key, const std::string& value) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(rootKey(root), win32::toWide(key).c_str(), 0, KEY_SET_VALUE, &h) != ERROR_SUCCESS) return false;
  RegDeleteValueW(h, win32::toWide(value).c_str());
  RegCloseKey(h);
  return true;
}

Error regDeleteKey(RegRoot root, const std::string& key) {
  // Removes one key with its values; Windows refuses while the key still has subkeys. A key that
  // is already gone counts as success, so the call can be repeated.
  LONG r = RegDeleteKeyW(rootKey(root), win32::toWide(key).c_str());
  if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return win32::osError("registry " + key, static_cast<unsigned long>(r));
  return Error();
}

std::vector<std::string> installDrives() { return {"C:", "D:", "E:"}; }

}  // namespace host::platform
