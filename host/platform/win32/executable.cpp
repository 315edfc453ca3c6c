#include <windows.h>

#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/win32/os_error.h"
#include "platform/win32/utf16.h"

namespace host::platform {

const char* const exeSuffix = ".exe";
const char pathSeparator = '\\';

Result<std::string> executablePath() {
  std::vector<wchar_t> buf(MAX_PATH);
  while (true) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return fail<std::string>(win32::osError("executable path", GetLastError()));
    // A full buffer means the name was cut short.
    if (n < buf.size()) return {win32::toUtf8(std::wstring_view(buf.data(), n)), Error()};
    buf.resize(buf.size() * 2);
  }
}

}  // namespace host::platform
