#include "shell/app_paths.h"

#include "platform/system.h"

namespace host {

namespace {

// An empty LOCALAPPDATA leaves the folders relative (to the working folder), as the deletion rules expect.
std::string localAppData(const char* name) {
  auto local = platform::getEnv("LOCALAPPDATA");
  if (!local || local->empty()) return name;
  return platform::joinPath(*local, name);
}

}  // namespace

std::string appDir() { return localAppData(appDirName()); }
std::string oldAppDir() { return localAppData(oldAppDirName()); }
const char* appDirName() { return "Corvane"; }
const char* oldAppDirName() { return "Harbolt"; }
std::string installTarget() { return platform::joinPath(appDir(), "Corvane.exe"); }

}  // namespace host
