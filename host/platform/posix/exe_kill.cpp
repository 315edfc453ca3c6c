#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/process.h"

namespace host::platform {

namespace {

// The program file a process runs, or "" when it is gone, a kernel thread, or not ours to examine.
std::string exeOf(int pid) {
  char buf[PATH_MAX];
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The path as /proc shows a program file: absolute, with links resolved.
std::string canonical(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// Through syscall(): this glibc's <sys/pidfd.h> declares the wrappers without C linkage.
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int pidfdKill(int fd) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0)); }

}  // namespace

int killExeAt(const std::string&, const std::string& path) {
  const std::string target = canonical(path);
  auto entries = listDir("/proc");
  if (!entries.ok()) return 0;
  const int self = ::getpid();
  std::vector<int> ended;  // pidfds of the processes told to end
  for (const auto& entry : entries.value) {
    char* end = nullptr;
    long pid = std::strtol(entry.name.c_str(), &end, 10);
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    // The pidfd pins the process: once it matches, the signal cannot reach another one that took its id.
    int fd = pidfdOpen(static_cast<pid_t>(pid));
    if (fd < 0) continue;
    if (exeOf(static_cast<int>(pid)) == target && pidfdKill(fd) == 0) {
      ended.push_back(fd);
    } else {
      ::close(fd);
    }
  }
  // A pidfd turns readable when its process has ended.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (int fd : ended) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() > 0) ::poll(&p, 1, static_cast<int>(left.count()));
    ::close(fd);
  }
  return static_cast<int>(ended.size());
}

}  // namespace host::platform
