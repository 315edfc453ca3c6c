/*
 * Reads the system's wall clock in milliseconds and adds the shared atomic offset.
 */
#include "clock.h"

#include <chrono>

namespace relay {

std::int64_t Clock::now() const {
  auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() + offset_.load();
}

}  // namespace relay
