/*
 * Deletes an install folder after checking its path. The name alone is not enough: a relative
 * "Corvane", which appDir gives when LOCALAPPDATA is empty, has the right name but is refused.
 */
#include "shell/app_tree.h"

#include "platform/app_process.h"
#include "platform/system.h"
#include "shell/app_paths.h"

namespace host {

namespace {

// Judges the text only. "C:tool" is refused, since it depends on the drive's current folder.
bool isAbsolute(const std::string& path) {
  if (platform::pathSeparator == '/') return !path.empty() && path[0] == '/';
  // C:\... or \\server\share\...
  return (path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
         (path.size() > 2 && path[0] == '\\' && path[1] == '\\');
}

}  // namespace

bool isRemovableAppTree(const std::string& path) {
  if (!isAbsolute(path)) return false;
  std::string last = platform::baseName(path);
  return last == appDirName() || last == oldAppDirName();
}

Error removeAppTree(const std::string& path) {
  if (!isRemovableAppTree(path)) return Error("not an install folder: " + path);
  return platform::removeTreeNoLinks(path);
}

}  // namespace host
