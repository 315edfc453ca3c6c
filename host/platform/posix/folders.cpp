#include <sys/stat.h>

#include <cerrno>

#include "platform/folders.h"
#include "platform/posix/os_error.h"
#include "platform/system.h"

namespace host::platform {

std::string appDataDir() {
  auto xdg = getEnv("XDG_DATA_HOME");
  if (xdg && !xdg->empty()) return joinPath(*xdg, "corvane");
  return joinPath(joinPath(getEnv("HOME").value_or("."), ".local/share"), "corvane");
}

Error makeDirs(const std::string& path) {
  if (path.empty()) return Error();
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return posix::osError("mkdir " + part, errno);
  }
  return Error();
}

}  // namespace host::platform
