/*
 * Fills a string with n random bytes from the kernel; getrandom may deliver fewer than asked or be
 * interrupted, so the loop runs until all have arrived.
 */
#include <sys/random.h>

#include <cerrno>

#include "platform/posix/os_error.h"
#include "platform/random.h"

namespace host::platform {

Result<std::string> randomBytes(size_t n) {
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::getrandom(out.data() + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail<std::string>(posix::osError("getrandom", errno));
    }
    got += size_t(r);
  }
  return {std::move(out), {}};
}

}  // namespace host::platform
