/*
 * Finds the per-user data folder and creates or deletes whole folder trees. makeDirs works from
 * the outermost folder inwards, removeTree from the contents outwards, and each stops at the first
 * error, so a failure may leave the work half done. A repeated call can go on from there, because
 * existing folders and missing entries count as success.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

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
  // Starting at 1 keeps a leading slash from yielding an empty part: "/a/b" makes "/a", then
  // "/a/b".
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return posix::osError("mkdir " + part, errno);
  }
  return Error();
}

Error removeTree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Error() : posix::osError("stat " + path, errno);
  if (!S_ISDIR(st.st_mode)) {  // files and links alike: lstat never looks through a link
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return posix::osError("remove " + path, errno);
    return Error();
  }
  // Names are collected first so the folder handle is closed before recursing; deep trees then
  // hold no chain of open descriptors.
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(path.c_str())) {
    while (struct dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  } else {
    return posix::osError("open folder " + path, errno);
  }
  for (const auto& name : names)
    if (Error err = removeTree(path + "/" + name)) return err;
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return posix::osError("remove " + path, errno);
  return Error();
}

}  // namespace host::platform
