/*
 * Holds a queue of event times per key, oldest first; the public methods lock the mutex and go
 * through events(), which drops the times that have left the window, so that a queue's size is the
 * count to hold against the limit.
 */
#include "rate_limit.h"

namespace relay {

// Call with mu_ held, and use the reference only under that hold: a later sweep may erase the
// entry. With a window of 1000, an event at 0 still counts at 999 and is gone at 1000.
std::deque<std::int64_t>& RateLimit::events(const std::string& key, std::int64_t now) {
  if (now >= nextSweep_) {
    nextSweep_ = now + window_ / 4;
    for (auto it = events_.begin(); it != events_.end();) {
      while (!it->second.empty() && it->second.front() <= now - window_) it->second.pop_front();
      it = it->second.empty() ? events_.erase(it) : std::next(it);
    }
  }
  auto& e = events_[key];
  while (!e.empty() && e.front() <= now - window_) e.pop_front();
  return e;
}

bool RateLimit::take(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mu_);
  auto& e = events(key, now);
  if (static_cast<int>(e.size()) >= limit_) return false;
  e.push_back(now);
  return true;
}

bool RateLimit::exhausted(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mu_);
  return static_cast<int>(events(key, now).size()) >= limit_;
}

void RateLimit::note(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mu_);
  events(key, now).push_back(now);
}

}  // namespace relay
