#include <windows.h>

#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/win32/utf16.h"

namespace host::platform {

std::string findOnPath(const std::string& name) {
  // SearchPathW would look in the program's own and the current folder first; only PATH is wanted here.
  auto path = getEnv("PATH");
  if (!path) return "";
  std::string file = name + exeSuffix;
  size_t start = 0;
  while (start < path->size()) {
    size_t end = path->find(';', start);
    if (end == std::string::npos) end = path->size();
    if (end > start) {
      std::string candidate = joinPath(path->substr(start, end - start), file);
      DWORD attrs = GetFileAttributesW(win32::toWide(candidate).c_str());
      if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
    }
    start = end + 1;
  }
  return "";
}

}  // namespace host::platform
