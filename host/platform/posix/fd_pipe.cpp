#include "platform/posix/fd_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/os_error.h"

namespace host::platform::posix {

namespace {

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the host. It is blocked on this
// thread for the write and a signal it caused is taken back, so the write fails with EPIPE instead.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &old_);
  }
  ~SigpipeGuard() {
    if (raised_ && !wasPending_) {
      sigset_t pipeOnly;
      sigemptyset(&pipeOnly);
      sigaddset(&pipeOnly, SIGPIPE);
      timespec zero{};
      while (sigtimedwait(&pipeOnly, nullptr, &zero) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void noteRaised() { raised_ = true; }

 private:
  sigset_t old_;
  bool wasPending_ = false;
  bool raised_ = false;
};

// Moves fd above the standard descriptors (which a host started without them may hand out).
Result<int> aboveStandard(int fd) {
  if (fd > 2) return {fd, Error()};
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int err = errno;
  ::close(fd);
  if (moved < 0) return fail<int>(osError("pipe", err));
  return {moved, Error()};
}

}  // namespace

Result<size_t> FdPipeEnd::read(char* buf, size_t n) {
  int fd = fd_.load();
  if (fd < 0) return fail<size_t>(Error("read: pipe closed"));
  while (true) {
    ssize_t got = ::read(fd, buf, n);
    if (got >= 0) return {static_cast<size_t>(got), Error()};
    if (errno != EINTR) return fail<size_t>(osError("read", errno));
  }
}

Error FdPipeEnd::write(std::string_view data) {
  int fd = fd_.load();
  if (fd < 0) return Error("write: pipe closed");
  SigpipeGuard guard;
  while (!data.empty()) {
    ssize_t put = ::write(fd, data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) guard.noteRaised();
      return osError("write", errno);
    }
    data.remove_prefix(static_cast<size_t>(put));
  }
  return Error();
}

void FdPipeEnd::close() {
  int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

Result<PipeFds> makePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail<PipeFds>(osError("pipe", errno));
  auto readFd = aboveStandard(fds[0]);
  auto writeFd = aboveStandard(fds[1]);
  if (!readFd.ok() || !writeFd.ok()) {
    if (readFd.ok()) ::close(readFd.value);
    if (writeFd.ok()) ::close(writeFd.value);
    return fail<PipeFds>(readFd.ok() ? writeFd.err : readFd.err);
  }
  return {PipeFds{readFd.value, writeFd.value}, Error()};
}

}  // namespace host::platform::posix
