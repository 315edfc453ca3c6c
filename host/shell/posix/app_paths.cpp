/*
 * Builds the per-user data paths from XDG_DATA_HOME, or from HOME when that is unset or empty:
 * with HOME=/home/u the install target is /home/u/.local/share/corvane/Corvane.
 */
#include "shell/app_paths.h"

#include "platform/system.h"

namespace host {

namespace {

std::string dataHome() {
  auto xdg = platform::getEnv("XDG_DATA_HOME");
  if (xdg && !xdg->empty()) return *xdg;
  // Without HOME the path becomes relative to the working directory.
  return platform::joinPath(platform::getEnv("HOME").value_or("."), ".local/share");
}

}  // namespace

std::string appDir() { return platform::joinPath(dataHome(), appDirName()); }
std::string oldAppDir() { return platform::joinPath(dataHome(), oldAppDirName()); }
const char* appDirName() { return "corvane"; }
const char* oldAppDirName() { return "harbolt"; }
std::string installTarget() { return platform::joinPath(appDir(), "Corvane"); }

}  // namespace host
