/*
 * Reads a process's program path from its /proc link and reduces it to a lower-case file name.
 */
#include <unistd.h>

#include <climits>
#include <string>

#include "audio/mixer.h"
#include "base/strings.h"

namespace host {

std::string exeName(std::uint32_t pid) {
  char target[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  // readlink cuts a long path without an error, so a completely filled buffer counts as a failure.
  if (n <= 0 || size_t(n) >= sizeof target) return "";
  std::string path(target, size_t(n));
  return toLower(path.substr(path.rfind('/') + 1));
}

}  // namespace host
