/*
 * Converts a time to local calendar fields, all zero on failure.
 */
#include "platform/local_time.h"

namespace host::platform {

std::tm localTime(std::time_t t) {
  std::tm out{};
  if (!localtime_r(&t, &out)) return std::tm{};
  return out;
}

}  // namespace host::platform
