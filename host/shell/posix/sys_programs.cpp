#include <string>

#include "platform/system.h"

namespace host {

// The first of the system's program folders that holds it; the /usr/sbin path when none does, so a missing
// program fails to start instead of being looked up on PATH.
std::string systemProgramPath(const std::string& name) {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    std::string path = platform::joinPath(dir, name);
    if (platform::fileExists(path)) return path;
  }
  return platform::joinPath("/usr/sbin", name);
}

}  // namespace host
