/*
 * Searches the PATH folders in order for a regular file this process may execute, giving an empty
 * string when none fits.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/system.h"

namespace host::platform {

std::string findOnPath(const std::string& name) {
  auto path = getEnv("PATH");
  if (!path) return "";
  size_t start = 0;
  // The "<=" lets a trailing colon count: "/bin:" gives "/bin", then an empty element.
  while (start <= path->size()) {
    size_t end = path->find(':', start);
    if (end == std::string::npos) end = path->size();
    // An empty element means the current folder, as the shell has it.
    std::string dir = end > start ? path->substr(start, end - start) : ".";
    std::string candidate = joinPath(dir, name);
    struct stat st {};
    // Folders can pass the X_OK test too, hence the S_ISREG check.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace host::platform
