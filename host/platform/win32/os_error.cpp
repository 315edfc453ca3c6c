/*
 * Turns a Windows error code into an Error with readable text, falling back to the bare number
 * when the system has no message.
 */
#include "platform/win32/os_error.h"

#include <windows.h>

#include <string>

#include "platform/win32/utf16.h"

namespace host::platform::win32 {

Error osError(std::string_view what, unsigned long code) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in text, hence the cast and the
  // LocalFree below. Inserts are ignored because no arguments are supplied for placeholders such
  // as %1.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (n > 0 && text) {
    message = toUtf8(std::wstring_view(text, n));
    // System messages end in a full stop and line break: "Access is denied.\r\n" becomes "Access
    // is denied".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.')) {
      message.pop_back();
    }
  }
  if (text) LocalFree(text);
  if (message.empty()) message = "error " + std::to_string(code);
  return Error(std::string(what) + ": " + message);
}

}  // namespace host::platform::win32
