#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/fd_pipe.h"
#include "platform/posix/os_error.h"
#include "platform/process.h"

namespace host::platform {

namespace {

using posix::FdPipeEnd;
using posix::osError;

class PosixProcess : public Process {
 public:
  PosixProcess(pid_t pid, bool ownGroup, std::unique_ptr<FdPipeEnd> in, std::unique_ptr<FdPipeEnd> out,
               std::unique_ptr<FdPipeEnd> err)
      : pid_(pid), ownGroup_(ownGroup), in_(std::move(in)), out_(std::move(out)), err_(std::move(err)) {}

  int pid() const override { return pid_; }
  PipeEnd* stdinPipe() override { return in_.get(); }
  PipeEnd* stdoutPipe() override { return out_.get(); }
  PipeEnd* stderrPipe() override { return err_.get(); }

  void kill() override {
    // Until the child is reaped its pid cannot be reused, so the signal reaches only our child.
    // The group keeps the child's id as long as the child is not reaped, so it is still ours too.
    std::lock_guard lock(stateMu_);
    if (reaped_) return;
    if (ownGroup_) ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }

  Result<int> wait() override {
    std::lock_guard waitLock(waitMu_);
    {
      std::lock_guard lock(stateMu_);
      if (reaped_) return {status_, Error()};
    }
    // Wait for the end without reaping; the reap happens under stateMu_ so kill() never races with it.
    while (true) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0) break;
      if (errno != EINTR) return fail<int>(osError("wait", errno));
    }
    std::lock_guard lock(stateMu_);
    int raw = 0;
    pid_t got;
    do {
      got = waitpid(pid_, &raw, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return fail<int>(osError("wait", errno));
    reaped_ = true;
    if (WIFEXITED(raw)) {
      status_ = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
      status_ = 128 + WTERMSIG(raw);
    }
    return {status_, Error()};
  }

 private:
  const pid_t pid_;
  const bool ownGroup_;  // the child leads a process group of its own
  std::unique_ptr<FdPipeEnd> in_, out_, err_;
  std::mutex waitMu_;   // one waiter at a time
  std::mutex stateMu_;  // reaped_ and status_
  bool reaped_ = false;
  int status_ = -1;
};

// The descriptors a child starts with, opened in the host; each launcher puts them in place. -1 for an output:
// the host's own.
struct ChildFds {
  int in = -1, out = -1, err = -1;
  std::vector<int> owned;  // closed in the host once the child is started (or failed to)

  ChildFds() = default;
  ~ChildFds() {
    for (int fd : owned) ::close(fd);
  }
  ChildFds(const ChildFds&) = delete;
  ChildFds& operator=(const ChildFds&) = delete;

  int own(int fd) {
    owned.push_back(fd);
    return fd;
  }
};

Result<int> openNull(ChildFds& fds, int flags) {
  int fd = ::open("/dev/null", flags | O_CLOEXEC);
  if (fd < 0) return fail<int>(osError("start: open /dev/null", errno));
  if (fd <= 2) {
    // A host started without its standard descriptors gets one of them here; the child's copy must not be
    // the very descriptor it replaces.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int err = errno;
    ::close(fd);
    if (moved < 0) return fail<int>(osError("start: open /dev/null", err));
    fd = moved;
  }
  return {fds.own(fd), Error()};
}

// A pipe whose write end goes to the child; gives the host's read end.
Result<std::unique_ptr<FdPipeEnd>> outputPipe(ChildFds& fds, int& childEnd) {
  auto pipe = posix::makePipe();
  if (!pipe.ok()) return fail<std::unique_ptr<FdPipeEnd>>(pipe.err);
  childEnd = fds.own(pipe.value.writeFd);
  return {std::make_unique<FdPipeEnd>(pipe.value.readFd), Error()};
}

std::vector<char*> argvOf(const ProcessSpec& cmd) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(cmd.program.c_str()));
  for (const auto& arg : cmd.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

Result<pid_t> spawnChild(const ProcessSpec& cmd, const ChildFds& fds) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, fds.in, 0);
  if (fds.out >= 0) posix_spawn_file_actions_adddup2(&actions, fds.out, 1);
  if (fds.err >= 0) posix_spawn_file_actions_adddup2(&actions, fds.err, 2);
  if (!cmd.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, cmd.workDir.c_str());
  // Nothing else of the host reaches the child: a daemon it starts (the adb server) must not keep the host's
  // listening socket or files open.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // Signal state as if freshly started: the host may ignore SIGPIPE or block signals on this thread.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short spawnFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (cmd.killTree) {
    posix_spawnattr_setpgroup(&attr, 0);
    spawnFlags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, spawnFlags);

  auto argv = argvOf(cmd);
  pid_t pid = 0;
  // posix_spawnp reports a program that cannot be run (missing, not executable) as its own error.
  int rc = posix_spawnp(&pid, cmd.program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail<pid_t>(osError("start " + cmd.program, rc));
  return {pid, Error()};
}

// The file a bare program name stands for, found on PATH the way posix_spawnp does; looked up before the
// fork, since the child may only make async-signal-safe calls.
Result<std::string> programFile(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program, Error()};
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/bin:/usr/bin";
  int firstErr = ENOENT;
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string file = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (::access(file.c_str(), X_OK) == 0) return {file, Error()};
    if (errno == EACCES) firstErr = EACCES;
    start = end + 1;
  }
  return fail<std::string>(osError("start " + program, firstErr));
}

// fork and exec by hand: the parent-death signal must be set in the child before it runs the program, which
// posix_spawn has no attribute for. Between fork and exec only async-signal-safe calls.
Result<pid_t> forkChild(const ProcessSpec& cmd, const ChildFds& fds) {
  auto file = programFile(cmd.program);
  if (!file.ok()) return fail<pid_t>(file.err);
  auto argv = argvOf(cmd);
  // The child writes the errno of a failed exec here; a successful exec closes it (close-on-exec) unwritten.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail<pid_t>(osError("start " + cmd.program, errno));
  const pid_t parent = ::getpid();
  const char* dir = cmd.workDir.empty() ? nullptr : cmd.workDir.c_str();

  // No signal handler of the host may run in the child before its dispositions are reset.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = ::fork();
  if (pid == 0) {
    auto failWith = [&](int err) {
      ssize_t ignored = ::write(report[1], &err, sizeof err);
      (void)ignored;
      ::_exit(127);
    };
    if (cmd.killTree && ::setpgid(0, 0) != 0) failWith(errno);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failWith(errno);
    // The host may have ended before the signal was asked for.
    if (::getppid() != parent) ::_exit(127);
    if (::dup2(fds.in, 0) < 0) failWith(errno);
    if (fds.out >= 0 && ::dup2(fds.out, 1) < 0) failWith(errno);
    if (fds.err >= 0 && ::dup2(fds.err, 2) < 0) failWith(errno);
    if (dir && ::chdir(dir) != 0) failWith(errno);
    // Close-on-exec rather than closed, so the report pipe stays open until the exec.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
      for (int fd = 3, max = static_cast<int>(::sysconf(_SC_OPEN_MAX)); fd < max; ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    ::execve(file.value.c_str(), argv.data(), environ);
    failWith(errno);
  }
  int forkErr = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return fail<pid_t>(osError("start " + cmd.program, forkErr));
  }
  int childErr = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &childErr, sizeof childErr);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == sizeof childErr) {
    int raw;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return fail<pid_t>(osError("start " + cmd.program, childErr));
  }
  return {pid, Error()};
}

}  // namespace

Result<std::unique_ptr<Process>> startProcess(const ProcessSpec& cmd) {
  using Started = std::unique_ptr<Process>;
  if (cmd.program.empty()) return fail<Started>(Error("start: no program given"));
  ChildFds fds;
  std::unique_ptr<FdPipeEnd> in, out, err;

  if (cmd.stdinPipe) {
    auto pipe = posix::makePipe();
    if (!pipe.ok()) return fail<Started>(pipe.err);
    in = std::make_unique<FdPipeEnd>(pipe.value.writeFd);
    fds.in = fds.own(pipe.value.readFd);
  } else {
    auto nul = openNull(fds, O_RDONLY);
    if (!nul.ok()) return fail<Started>(nul.err);
    fds.in = nul.value;
  }

  switch (cmd.output) {
    case OutputMode::Discard: {
      auto nul = openNull(fds, O_WRONLY);
      if (!nul.ok()) return fail<Started>(nul.err);
      fds.out = fds.err = nul.value;
      break;
    }
    case OutputMode::Separate: {
      auto o = outputPipe(fds, fds.out);
      if (!o.ok()) return fail<Started>(o.err);
      auto e = outputPipe(fds, fds.err);
      if (!e.ok()) return fail<Started>(e.err);
      out = std::move(o.value);
      err = std::move(e.value);
      break;
    }
    case OutputMode::Combined: {
      // One pipe behind both descriptors keeps the order in which the child wrote.
      auto o = outputPipe(fds, fds.out);
      if (!o.ok()) return fail<Started>(o.err);
      fds.err = fds.out;
      out = std::move(o.value);
      break;
    }
    case OutputMode::ErrorOnly: {
      auto nul = openNull(fds, O_WRONLY);
      if (!nul.ok()) return fail<Started>(nul.err);
      fds.out = nul.value;
      auto e = outputPipe(fds, fds.err);
      if (!e.ok()) return fail<Started>(e.err);
      err = std::move(e.value);
      break;
    }
    case OutputMode::OutputOnly: {
      auto nul = openNull(fds, O_WRONLY);
      if (!nul.ok()) return fail<Started>(nul.err);
      fds.err = nul.value;
      auto o = outputPipe(fds, fds.out);
      if (!o.ok()) return fail<Started>(o.err);
      out = std::move(o.value);
      break;
    }
    case OutputMode::Inherit:
      break;
  }

  auto pid = cmd.endWithHost ? forkChild(cmd, fds) : spawnChild(cmd, fds);
  if (!pid.ok()) return fail<Started>(pid.err);
  return {std::make_unique<PosixProcess>(pid.value, cmd.killTree, std::move(in), std::move(out), std::move(err)),
          Error()};
}

void tieToUs(const Process*) {}

}  // namespace host::platform
