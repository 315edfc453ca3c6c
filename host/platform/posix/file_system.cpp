/*
 * Implements file access and folder queries directly on POSIX calls. The open functions differ
 * mainly in their flags and hand out an FdFile, which owns the descriptor from then on. statPath
 * and listDir both convert the system's stat record through toPathInfo, so their results agree.
 * Failures carry errno's text through posix::osError.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/posix/os_error.h"
#include "platform/system.h"

namespace host::platform {

namespace {

PathInfo toPathInfo(const struct stat& st) {
  PathInfo info;
  info.isDir = S_ISDIR(st.st_mode);
  info.isRegular = S_ISREG(st.st_mode);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.modified = static_cast<std::int64_t>(st.st_mtime);
  // Whole seconds are widened to 64 bits before scaling: 5 s and 20 ns give 5000000020.
  info.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return info;
}

// Owns one descriptor; fd_ is -1 once closed. It has no lock, so calls on one object must not
// overlap with close().
class FdFile final : public File {
 public:
  explicit FdFile(int fd) : fd_(fd) {}
  // An error from this close is lost; a writer that needs to know calls close() itself first.
  ~FdFile() override { close(); }

  Result<size_t> read(char* buf, size_t n) override {
    while (true) {
      ssize_t got = ::read(fd_, buf, n);
      if (got >= 0) return {static_cast<size_t>(got), {}};
      // A signal that interrupts the call before any data arrives is no failure; the read is
      // simply tried again.
      if (errno != EINTR) return fail<size_t>(posix::osError("read", errno));
    }
  }

  Error write(std::string_view data) override {
    while (!data.empty()) {
      ssize_t put = ::write(fd_, data.data(), data.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        return posix::osError("write", errno);
      }
      // The system may take only part: of 10 bytes with 4 written, the next round sends the
      // remaining 6.
      data.remove_prefix(static_cast<size_t>(put));
    }
    return {};
  }

  Error seek(std::uint64_t offset) override {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return posix::osError("seek", errno);
    return {};
  }

  Error close() override {
    if (fd_ < 0) return {};
    int fd = fd_;
    // Cleared before closing, so a second close() or the destructor cannot close a number that
    // another open has since been given.
    fd_ = -1;
    // Linux has released the descriptor even when close reports EINTR, so that counts as closed
    // and is not retried.
    if (::close(fd) != 0 && errno != EINTR) return posix::osError("close", errno);
    return {};
  }

 private:
  int fd_;
};

Result<std::unique_ptr<File>> openWith(const std::string& path, int flags) {
  // The umask narrows mode 0666, which matters only when a file is created; O_CLOEXEC keeps the
  // descriptor out of programs started later.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return fail<std::unique_ptr<File>>(posix::osError("open " + path, errno));
  return {std::make_unique<FdFile>(fd), {}};
}

}  // namespace

std::string homeDir() { return getEnv("HOME").value_or(""); }

Result<PathInfo> statPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail<PathInfo>(posix::osError("stat " + path, errno));
  return {toPathInfo(st), {}};
}

Result<std::vector<DirEntry>> listDir(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return fail<std::vector<DirEntry>>(posix::osError("open folder " + path, errno));
  std::vector<DirEntry> entries;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry;
    entry.name = name;
    struct stat st;
    // Looked up relative to the open folder, following links. A dangling link fails here but is
    // still listed, with infoOk false.
    if (::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0) {
      entry.info = toPathInfo(st);
      entry.infoOk = true;
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return {std::move(entries), {}};
}

Result<std::unique_ptr<File>> openForRead(const std::string& path) { return openWith(path, O_RDONLY); }

Result<std::unique_ptr<File>> openForWrite(const std::string& path) {
  return openWith(path, O_WRONLY | O_CREAT | O_TRUNC);
}

NewFile createNewFile(const std::string& path) {
  // O_EXCL also refuses a symbolic link at path, dangling or not.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  NewFile out;
  if (fd < 0) {
    // EEXIST alone means the path was taken; other failures leave exists false.
    out.exists = errno == EEXIST;
    out.err = posix::osError("create " + path, errno);
    return out;
  }
  out.file = std::make_unique<FdFile>(fd);
  return out;
}

}  // namespace host::platform
