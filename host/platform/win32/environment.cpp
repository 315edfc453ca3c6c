/*
 * Reads and sets environment variables and reads the DNS host name through the wide system calls,
 * with UTF-8 on the caller's side.
 */
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/win32/os_error.h"
#include "platform/win32/utf16.h"

namespace host::platform {

// The process environment block (what children inherit), not the C runtime's copy of it.
std::optional<std::string> getEnv(const std::string& name) {
  std::wstring wideName = win32::toWide(name);
  std::vector<wchar_t> buf(256);
  while (true) {
    // A return of 0 can mean unset or empty, and only the last error tells them apart; clearing it
    // keeps an older "not found" from making an empty variable look unset.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wideName.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // When the buffer is too small, n is the size needed with the null: a 300-character value
    // gives 301, and the next pass fits.
    if (n < buf.size()) return win32::toUtf8(std::wstring_view(buf.data(), n));
    buf.resize(n);
  }
}

Error setEnv(const std::string& name, const std::string& value) {
  if (!SetEnvironmentVariableW(win32::toWide(name).c_str(), win32::toWide(value).c_str())) {
    return win32::osError("setenv " + name, GetLastError());
  }
  return Error();
}

Result<std::string> hostName() {
  wchar_t buf[256];
  DWORD n = sizeof buf / sizeof buf[0];
  if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf, &n)) {
    return fail<std::string>(win32::osError("hostname", GetLastError()));
  }
  return {win32::toUtf8(std::wstring_view(buf, n)), Error()};
}

}  // namespace host::platform
