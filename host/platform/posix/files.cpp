/*
 * Small POSIX helpers that choose a temporary folder, create, open, test, rename and remove files,
 * and add execute permission. Functions returning Error or Result turn errno into a message
 * through osError, while openFile gives null and fileExists gives false on failure. They share no
 * state.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/os_error.h"
#include "platform/system.h"

namespace host::platform {

std::string tempDir() {
  auto dir = getEnv("TMPDIR");
  return dir && !dir->empty() ? *dir : "/tmp";
}

// The empty file stays on disk after its descriptor is closed, which keeps the name taken; nothing
// here removes it later.
Result<std::string> createTempFile(const std::string& prefix, const std::string& suffix) {
  std::string path = joinPath(tempDir(), prefix + "XXXXXX" + suffix);
  std::vector<char> name(path.begin(), path.end());
  // mkostemps overwrites the X's in place, so it needs a writable, terminated buffer, and the
  // suffix length to find them.
  name.push_back('\0');
  // mkostemp creates the file exclusively under a fresh name; close-on-exec keeps it from children.
  int fd = mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return fail<std::string>(posix::osError("create temporary file", errno));
  ::close(fd);
  return {std::string(name.data()), Error()};
}

std::FILE* openFile(const std::string& path, const char* mode) {
  // "e": close-on-exec, so an open log file never reaches a child.
  std::string withCloexec = std::string(mode) + "e";
  return std::fopen(path.c_str(), withCloexec.c_str());
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Error removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return posix::osError("remove " + path, errno);
  return Error();
}

Error renameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return posix::osError("rename " + from, errno);
  return Error();
}

Error markExecutable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return posix::osError("chmod " + path, errno);
  // Each read bit, shifted down two places, becomes the execute bit of the same class: 0644 gives
  // 0755, 0600 gives 0700.
  mode_t mode = (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2);
  if (::chmod(path.c_str(), mode) != 0) return posix::osError("chmod " + path, errno);
  return Error();
}

}  // namespace host::platform
