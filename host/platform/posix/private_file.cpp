#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/posix/os_error.h"

namespace host::platform {

namespace {

// The open(2) flags of an fopen mode; -1 for a mode fopen would refuse.
int openFlags(const char* mode) {
  bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
  }
}

// write may take only part of the data, so the loop drops what was written and goes on with the
// rest.
Error writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return posix::osError("write " + path, errno);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

Error replacePrivateFile(const std::string& path, std::string_view data) {
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp creates the file exclusively with mode 0600.
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return posix::osError("create " + pattern, errno);
  std::string temp(name.data());
  Error err = writeAll(fd, data, temp);
  // Syncing before the rename keeps a crash from leaving path with content that never reached the
  // disk.
  if (!err && ::fsync(fd) != 0) err = posix::osError("sync " + temp, errno);
  // The descriptor is closed even after a failure, but the first error is the one kept.
  if (::close(fd) != 0 && !err) err = posix::osError("close " + temp, errno);
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = posix::osError("rename " + temp, errno);
  if (err) ::unlink(temp.c_str());
  return err;
}

std::FILE* openPrivateFile(const std::string& path, const char* mode) {
  int flags = openFlags(mode);
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, mode);
  // On success the FILE owns the descriptor; only when fdopen fails must it be closed here.
  if (!f) ::close(fd);
  return f;
}

Error restrictToOwner(const std::string& path) {
  if (::chmod(path.c_str(), 0600) != 0) return posix::osError("chmod " + path, errno);
  return {};
}

}  // namespace host::platform
