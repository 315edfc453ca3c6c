/*
 * Converts a time to local calendar fields, or to an all-zero tm when the conversion fails.
 */
#include "platform/local_time.h"

namespace host::platform {

std::tm localTime(std::time_t t) {
  std::tm out{};
  if (localtime_s(&out, &t) != 0) return std::tm{};
  return out;
}

}  // namespace host::platform
