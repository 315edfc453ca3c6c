#include "platform/posix/os_error.h"

#include <cstring>
#include <string>

namespace host::platform::posix {

Error osError(std::string_view what, int err) {
  char buf[256];
  // The GNU strerror_r, which may give a static text instead of filling buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return Error(std::string(what) + ": " + text);
}

}  // namespace host::platform::posix
