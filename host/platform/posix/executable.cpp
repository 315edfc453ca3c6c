/*
 * Supplies the POSIX values for program names and paths, names threads and finds the running
 * program's own file through /proc.
 */
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/os_error.h"
#include "platform/system.h"

namespace host::platform {

const char* const exeSuffix = "";
const char pathSeparator = '/';

// Linux refuses thread names over 15 bytes plus the terminator, so longer ones are cut.
void nameThisThread(const std::string& name) { pthread_setname_np(pthread_self(), name.substr(0, 15).c_str()); }

std::string systemProgram(const std::string& name) { return name; }

Result<std::string> executablePath() {
  std::vector<char> buf(256);
  while (true) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return fail<std::string>(posix::osError("executable path", errno));
    // readlink cuts silently, so a full buffer may hold only part of the path: 256 bytes read into
    // 256 means another try with 512.
    if (static_cast<size_t>(n) < buf.size()) return {std::string(buf.data(), static_cast<size_t>(n)), Error()};
    buf.resize(buf.size() * 2);
  }
}

}  // namespace host::platform
