#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "base/strings.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "shell/other_copies.h"

namespace host {

namespace {

// The program file of a process of this user, or "" when it is gone or someone else's.
std::string ownExeOf(long pid) {
  std::string dir = "/proc/" + std::to_string(pid);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || st.st_uid != ::getuid()) return "";
  char buf[PATH_MAX];
  ssize_t n = ::readlink((dir + "/exe").c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

void endOtherCopies() {
  auto entries = platform::listDir("/proc");
  if (!entries.ok()) return;
  // The copy that started this one is handing over and ends by itself.
  const long self = ::getpid(), starter = ::getppid();
  for (const auto& entry : entries.value) {
    char* end = nullptr;
    long pid = std::strtol(entry.name.c_str(), &end, 10);
    if (*end != '\0' || pid <= 0 || pid == self || pid == starter) continue;
    std::string name = toLower(platform::baseName(ownExeOf(pid)));
    // A copy that was replaced on disk shows " (deleted)" after its name.
    if (name == "corvane" || name == "harbolt" || name == "corvane (deleted)" || name == "harbolt (deleted)")
      ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
}

}  // namespace host
