#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace host::desktop {

// Refuses the same text pasted more than five times within 10 s (a stuck or scripted phone); another text
// starts the count again.
class PasteLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  // True: refuse this paste. The first refusal of a run logs the text once.
  bool refuse(std::string_view text, Clock::time_point now);

 private:
  std::mutex mu_;
  std::string lastText_;
  std::deque<Clock::time_point> times_;
  bool warned_ = false;
};

// The process-wide limiter on the steady clock.
bool pasteFlood(std::string_view text);

}  // namespace host::desktop
