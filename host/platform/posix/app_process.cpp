#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/log.h"
#include "platform/app_process.h"
#include "platform/posix/os_error.h"

extern char** environ;

namespace host::platform {

int msgBox(const std::string& caption, const std::string& text, unsigned flags) {
  // No desktop to ask on: say it in the log and take the cautious answer.
  const bool yesNo = (flags & 0xF) == 0x4;
  logf("{}：{}（{}）", caption, text, yesNo ? "否" : "確定");
  return yesNo ? 7 : 1;
}

bool isElevated() { return ::geteuid() == 0; }

Error startDetached(const DetachedSpec& cmd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  for (int fd = 0; fd < 3; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  if (!cmd.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, cmd.workDir.c_str());
  // A session of its own: the terminal's hang-up and the host's process group do not reach it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::vector<std::string> argv{cmd.program};
  argv.insert(argv.end(), cmd.args.begin(), cmd.args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, cmd.program.c_str(), &actions, &attr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return posix::osError("start " + cmd.program, rc);
  // Nothing waits for it: a reaper thread would outlive nothing useful, so let init adopt it when we end.
  return Error();
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Error removeTreeNoLinks(const std::string& path) {
  // remove_all removes a symbolic link itself and never follows it.
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(path), ec);
  if (ec) return Error("remove " + path + ": " + ec.message());
  return Error();
}

std::string absolutePath(const std::string& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(std::filesystem::path(path), ec);
  return ec ? path : abs.lexically_normal().string();
}

}  // namespace host::platform
