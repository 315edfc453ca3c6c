/*
 * Converts GBK text to UTF-8 by way of UTF-16, measuring first and converting second.
 */
#include <windows.h>

#include "platform/text.h"
#include "platform/win32/utf16.h"

namespace host::platform {

std::optional<std::string> gbkToUtf8(std::string_view bytes) {
  // Answered early because the conversion call reports an empty input as an error, which would
  // look like invalid text.
  if (bytes.empty()) return std::string();
  constexpr UINT kGbk = 936;
  int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return win32::toUtf8(wide);
}

}  // namespace host::platform
