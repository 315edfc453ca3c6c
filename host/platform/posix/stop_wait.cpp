/*
 * Lets a thread sleep until SIGTERM, SIGINT or a stopWaiting call. Each writes a byte to a pipe
 * that waitForStop reads, so once the pipe is set up, a stop that comes before the wait is kept
 * for it.
 */
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/app_process.h"

namespace host::platform {

namespace {

int stopPipe[2] = {-1, -1};
std::once_flag pipeOnce;

void onStopSignal(int) {
  const char b = 's';
  [[maybe_unused]] ssize_t n = ::write(stopPipe[1], &b, 1);  // async-signal-safe
}

void makePipe() {
  std::call_once(pipeOnce, [] {
    // The pipe must exist before the handlers are installed, since they write to it.
    if (::pipe(stopPipe) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
  });
}

}  // namespace

void waitForStop() {
  makePipe();
  char b;
  while (::read(stopPipe[0], &b, 1) < 0 && errno == EINTR) {
  }
}

void stopWaiting() {
  makePipe();
  onStopSignal(0);
}

}  // namespace host::platform

namespace host::platform {

void attachParentConsole() {}

}  // namespace host::platform
