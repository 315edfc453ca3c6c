/*
 * Counts accepted pastes of one text in a sliding 10 s window, under a mutex, and refuses further
 * ones; pasteFlood shares one limiter among its callers.
 */
#include "desktop/paste_flood.h"

#include <fmt/format.h>

#include "base/json.h"
#include "base/log.h"

namespace host::desktop {

bool PasteLimiter::refuse(std::string_view text, Clock::time_point now) {
  std::lock_guard lock(mu_);
  if (text != lastText_) {
    lastText_ = text;
    times_.clear();
    warned_ = false;
  }
  while (!times_.empty() && now - times_.front() >= std::chrono::seconds(10)) times_.pop_front();
  if (times_.size() > 4) {
    if (!warned_) {
      warned_ = true;
      logf("貼上太頻繁（10 秒內同一段字超過 5 次），先擋掉：\"{}\"", jsonEsc(text));
    }
    return true;
  }
  // Only accepted pastes are recorded, so refusals do not lengthen the block: five at 0 to 4 s
  // stop a sixth at 5 s, but one at 10 s passes.
  times_.push_back(now);
  warned_ = false;
  return false;
}

bool pasteFlood(std::string_view text) {
  static PasteLimiter limiter;
  return limiter.refuse(text, PasteLimiter::Clock::now());
}

}  // namespace host::desktop
