#pragma once

#include <atomic>
#include <cstdint>

namespace relay {

// The relay's time in milliseconds since 1970: the system clock plus an offset that only tests move, so
// expiry and rate windows can be crossed without waiting.
class Clock {
 public:
  std::int64_t now() const;
  void advance(std::int64_t ms) { offset_ += ms; }

 private:
  std::atomic<std::int64_t> offset_{0};
};

}  // namespace relay
