/*
 * Wraps the C calls for environment variables and the host name, turning their failures into
 * optional, Error and Result values.
 */
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/posix/os_error.h"
#include "platform/system.h"

namespace host::platform {

std::optional<std::string> getEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // A variable that is set but empty gives an empty string, not nullopt.
  if (!value) return std::nullopt;
  return std::string(value);
}

Error setEnv(const std::string& name, const std::string& value) {
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) return posix::osError("setenv " + name, errno);
  return Error();
}

Result<std::string> hostName() {
  char buf[HOST_NAME_MAX + 1] = {};
  // The last byte is held back and stays zero, so the name is always terminated.
  if (gethostname(buf, sizeof buf - 1) != 0) return fail<std::string>(posix::osError("hostname", errno));
  return {std::string(buf), Error()};
}

}  // namespace host::platform
