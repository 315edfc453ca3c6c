/*
 * Supplies the Windows naming constants, thread names, and the paths of system programs and of the
 * running program.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/win32/os_error.h"
#include "platform/win32/utf16.h"

namespace host::platform {

// The extern declarations in system.h give these two constants external linkage; const alone would
// keep them private to this source file.
const char* const exeSuffix = ".exe";
const char pathSeparator = '\\';

void nameThisThread(const std::string& name) {
  // SetThreadDescription came with Windows 10 1607: looked up, so the program still starts on older systems.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  // Looked up once and kept; where the function is missing, naming a thread quietly does nothing.
  static const auto setDescription = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (setDescription) setDescription(GetCurrentThread(), win32::toWide(name).c_str());
}

std::string systemProgram(const std::string& name) {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  // A length of MAX_PATH or more means the folder did not fit, so that case and a failure both use
  // the fixed path.
  std::string folder = n > 0 && n < MAX_PATH ? win32::toUtf8(std::wstring_view(dir, n)) : "C:\\Windows\\System32";
  return folder + "\\" + name + exeSuffix;
}

Result<std::string> executablePath() {
  // The call does not tell the size it needs, so the buffer doubles from 260 to 520, 1040 and so
  // on until the name fits.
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
