/*
 * Wakes blocked threads and registered waiters once the flag is set.
 */
#include "base/signal.h"

namespace host {

bool Signal::set() {
  {
    // Setting under the lock keeps a waiter from missing the wake-up between its check and its
    // sleep.
    std::lock_guard lock(mu_);
    if (set_.load(std::memory_order_relaxed)) return false;
    set_.store(true, std::memory_order_release);
  }
  cv_.notify_all();
  notifyWaiters();
  return true;
}

void Signal::wait() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return isSet(); });
}

bool Signal::waitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return isSet(); });
}

}  // namespace host
