/*
 * Starts programs through posix_spawnp and owns the resulting process together with the read ends
 * of its output pipes. A positive pid_ means that the object still has a child to end and reap;
 * wait, release and moving away set it to -1, which turns later calls into no-ops. runProgram
 * builds on this: it starts a child, drains both pipes and then waits for the exit status.
 */
#include "util/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace devicesim {

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), stdout_(std::move(other.stdout_)), stderr_(std::move(other.stderr_)) {
  // Without this, both objects would kill and reap the same process.
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far is killed and reaped first, or it would run on with no owner and stay
    // a zombie after its end.
    if (pid_ > 0) {
      kill(SIGKILL);
      wait();
    }
    pid_ = other.pid_;
    other.pid_ = -1;
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
  }
  return *this;
}

// Destroying a running child ends it with SIGKILL; call wait first to let it finish, or release to
// let it outlive the object.
ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(SIGKILL);
    wait();
  }
}

ChildProcess ChildProcess::start(const std::vector<std::string>& argv, const Options& options, std::string* error) {
  ChildProcess child;
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  // O_CLOEXEC keeps these descriptors out of other programs started meanwhile, where a stray write
  // end would hold back end of file.
  if (options.pipeStdout && ::pipe2(outPipe, O_CLOEXEC) != 0) {
    *error = std::strerror(errno);
    return child;
  }
  if (options.pipeStderr && ::pipe2(errPipe, O_CLOEXEC) != 0) {
    *error = std::strerror(errno);
    if (outPipe[0] >= 0) ::close(outPipe[0]), ::close(outPipe[1]);
    return child;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.pipeStdout) {
    // The duplicate does not carry the close-on-exec flag, so descriptor 1 survives into the
    // program while the original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  } else if (!options.inheritStdout) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (options.pipeStderr) {
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  } else if (!options.inheritStderr) {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> args;
  // The pointers borrow from argv, which stays alive throughout the call. The array must end with
  // a null pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its copies of the write ends; otherwise its reads would never see end of file
  // after the child exits.
  if (outPipe[1] >= 0) ::close(outPipe[1]);
  if (errPipe[1] >= 0) ::close(errPipe[1]);
  // posix_spawnp returns its error number, so the text comes from rc and not from errno.
  if (rc != 0) {
    *error = std::strerror(rc);
    if (outPipe[0] >= 0) ::close(outPipe[0]);
    if (errPipe[0] >= 0) ::close(errPipe[0]);
    return child;
  }
  error->clear();
  child.pid_ = pid;
  child.stdout_.reset(outPipe[0]);
  child.stderr_.reset(errPipe[0]);
  return child;
}

pid_t ChildProcess::release() {
  pid_t pid = pid_;
  pid_ = -1;
  return pid;
}

void ChildProcess::kill(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

int ChildProcess::wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // A normal exit gives its own status, while a child ended by SIGKILL (9) gives 128 + 9 = 137.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// When the start fails, startError holds the reason and exitCode stays -1.
ProgramOutput runProgram(const std::vector<std::string>& argv) {
  ProgramOutput result;
  ChildProcess::Options options;
  options.pipeStderr = true;
  ChildProcess child = ChildProcess::start(argv, options, &result.startError);
  if (!child.running()) return result;
  // Both pipes are watched together, since reading one to its end first could block forever while
  // the child waits on the other, full one.
  pollfd fds[2] = {{child.stdoutFd(), POLLIN, 0}, {child.stderrFd(), POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, including a hang-up without data, which then reads as end of
      // file.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips entries with a negative descriptor, so a finished pipe no longer wakes the
        // loop. The descriptor itself stays owned by child.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  result.exitCode = child.wait();
  return result;
}

}  // namespace devicesim
