#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// The spawn's file actions and attributes, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  std::vector<int> childEnds;  // pipe ends that belong to the child, closed in the host after the spawn

  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    for (int fd : childEnds) ::close(fd);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// A pipe whose write end becomes the child's descriptor(s) in targets; gives the host's read end.
Result<std::unique_ptr<FdPipeEnd>> outputPipe(SpawnSetup& setup, std::initializer_list<int> targets) {
  auto pipe = posix::makePipe();
  if (!pipe.ok()) return fail<std::unique_ptr<FdPipeEnd>>(pipe.err);
  setup.childEnds.push_back(pipe.value.writeFd);
  for (int target : targets) posix_spawn_file_actions_adddup2(&setup.actions, pipe.value.writeFd, target);
  return {std::make_unique<FdPipeEnd>(pipe.value.readFd), Error()};
}

}  // namespace

Result<std::unique_ptr<Process>> startProcess(const ProcessSpec& cmd) {
  using Started = std::unique_ptr<Process>;
  if (cmd.program.empty()) return fail<Started>(Error("start: no program given"));
  SpawnSetup setup;
  std::unique_ptr<FdPipeEnd> in, out, err;

  if (cmd.stdinPipe) {
    auto pipe = posix::makePipe();
    if (!pipe.ok()) return fail<Started>(pipe.err);
    in = std::make_unique<FdPipeEnd>(pipe.value.writeFd);
    setup.childEnds.push_back(pipe.value.readFd);
    posix_spawn_file_actions_adddup2(&setup.actions, pipe.value.readFd, 0);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  }

  switch (cmd.output) {
    case OutputMode::Discard:
      posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
      break;
    case OutputMode::Separate: {
      auto o = outputPipe(setup, {1});
      if (!o.ok()) return fail<Started>(o.err);
      auto e = outputPipe(setup, {2});
      if (!e.ok()) return fail<Started>(e.err);
      out = std::move(o.value);
      err = std::move(e.value);
      break;
    }
    case OutputMode::Combined: {
      // One pipe behind both descriptors keeps the order in which the child wrote.
      auto o = outputPipe(setup, {1, 2});
      if (!o.ok()) return fail<Started>(o.err);
      out = std::move(o.value);
      break;
    }
    case OutputMode::Inherit:
      break;
  }

  if (!cmd.workDir.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, cmd.workDir.c_str());
  // Nothing else of the host reaches the child: a daemon it starts (the adb server) must not keep the host's
  // listening socket or files open.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  // Signal state as if freshly started: the host may ignore SIGPIPE or block signals on this thread.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  short spawnFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (cmd.killTree) {
    posix_spawnattr_setpgroup(&setup.attr, 0);
    spawnFlags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&setup.attr, spawnFlags);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(cmd.program.c_str()));
  for (const auto& arg : cmd.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawnp reports a program that cannot be run (missing, not executable) as its own error.
  int rc = posix_spawnp(&pid, cmd.program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  if (rc != 0) return fail<Started>(osError("start " + cmd.program, rc));
  return {std::make_unique<PosixProcess>(pid, cmd.killTree, std::move(in), std::move(out), std::move(err)), Error()};
}

}  // namespace host::platform
