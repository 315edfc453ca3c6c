#include <windows.h>

#include "platform/folders.h"
#include "platform/system.h"
#include "platform/win32/os_error.h"
#include "platform/win32/utf16.h"

namespace host::platform {

std::string appDataDir() {
  auto local = getEnv("LOCALAPPDATA");
  return joinPath(local && !local->empty() ? *local : std::string("."), "Corvane");
}

Error makeDirs(const std::string& path) {
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '\\' && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (part.size() == 2 && part[1] == ':') continue;  // a drive letter alone
    if (!CreateDirectoryW(win32::toWide(part).c_str(), nullptr)) {
      DWORD code = GetLastError();
      if (code != ERROR_ALREADY_EXISTS) return win32::osError("mkdir " + part, code);
    }
  }
  return Error();
}

}  // namespace host::platform
