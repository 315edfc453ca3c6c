#include "rate_limit.h"

namespace relay {

std::deque<std::int64_t>& RateLimit::events(const std::string& key, std::int64_t now) {
  // Quiet keys are dropped as they are met, so the map holds only keys of the current window.
  for (auto it = events_.begin(); it != events_.end();) {
    while (!it->second.empty() && it->second.front() <= now - window_) it->second.pop_front();
    it = it->second.empty() && it->first != key ? events_.erase(it) : std::next(it);
  }
  return events_[key];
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
