/*
 * Resolves a program name to a full path, taking the override folder when one is set and the
 * backend's lookup otherwise.
 */
#include "shell/sys_programs.h"

#include <mutex>

#include "platform/system.h"

namespace host {

std::string systemProgramPath(const std::string& name);  // the backend's default

namespace {

// Guards the override string, which is read and replaced under it.
std::mutex folderMu;
std::string& folderOverride() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string sysProgram(const std::string& name) {
  {
    std::lock_guard lock(folderMu);
    // The suffix is added here, so callers pass bare names.
    if (!folderOverride().empty()) return platform::joinPath(folderOverride(), name + platform::exeSuffix);
  }
  return systemProgramPath(name);
}

void setSysProgramFolder(const std::string& folder) {
  std::lock_guard lock(folderMu);
  folderOverride() = folder;
}

}  // namespace host
