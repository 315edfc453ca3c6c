/*
 * Asks Windows for the full path of a process's program and reduces it to a lower-case file name.
 */
#include <windows.h>

#include "audio/mixer.h"
#include "base/strings.h"
#include "platform/win32/utf16.h"

namespace host {

std::string exeName(std::uint32_t pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return "";
  wchar_t path[520];
  DWORD size = 520;
  // size goes in as the buffer's capacity and comes back as the length written, without the
  // terminator.
  BOOL ok = QueryFullProcessImageNameW(process, 0, path, &size);
  CloseHandle(process);
  if (!ok) return "";
  std::string full = platform::win32::toUtf8(std::wstring_view(path, size));
  return toLower(full.substr(full.find_last_of("\\/") + 1));
}

}  // namespace host
