/*
 * Tells a release build from others by the running program's file name alone, so renaming the
 * executable changes the answer.
 */
#include "core/release.h"

#include "base/strings.h"
#include "platform/system.h"

namespace host {

bool isReleaseName(std::string_view name) {
  std::string lower = toLower(name);
  for (const char* release : {"harbolt", "corvane", "pelora"})
    if (startsWith(lower, release)) return true;
  return false;
}

bool releaseBuild() {
  auto exe = platform::executablePath();
  // An unreadable executable path counts as not a release.
  return exe.ok() && isReleaseName(platform::baseName(exe.value));
}

}  // namespace host
