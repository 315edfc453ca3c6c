/*
 * Lets a thread block until one of several objects is ready. waitFirst subscribes one Waker to
 * each item, then alternates between asking the items and sleeping on the Waker. An owner's
 * notifyWaiters makes the sleeper ask again; the wake-up is only a hint, and ready decides.
 */
#include "base/waitable.h"

#include <algorithm>

namespace host {

void Waker::wake() {
  {
    std::lock_guard lock(mu_);
    // The flag keeps a wake-up that comes before the wait begins; waitUntil then returns at once.
    woken_ = true;
  }
  cv_.notify_all();
}

void Waker::waitUntil(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(mu_);
  if (deadline)
    cv_.wait_until(lock, *deadline, [&] { return woken_; });
  else
    cv_.wait(lock, [&] { return woken_; });
  woken_ = false;
}

void Waitable::subscribe(const std::shared_ptr<Waker>& waker) {
  std::lock_guard lock(wakersMu_);
  wakers_.push_back(waker);
}

void Waitable::unsubscribe(const std::shared_ptr<Waker>& waker) {
  std::lock_guard lock(wakersMu_);
  wakers_.erase(std::remove(wakers_.begin(), wakers_.end(), waker), wakers_.end());
}

void Waitable::notifyWaiters() {
  std::vector<std::shared_ptr<Waker>> wakers;
  {
    std::lock_guard lock(wakersMu_);
    // Wakes from a copy, so wakersMu_ is not held while wake runs, which a subclass may override.
    wakers = wakers_;
  }
  for (auto& w : wakers) w->wake();
}

int waitFirst(const std::vector<Waitable*>& items, std::optional<std::chrono::milliseconds> timeout) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeout) deadline = std::chrono::steady_clock::now() + *timeout;
  auto waker = std::make_shared<Waker>();
  // Subscribe before looking, so a change between the look and the wait still wakes us.
  for (auto* item : items) item->subscribe(waker);
  int found = -1;
  while (true) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i]->ready()) {
        found = int(i);
        break;
      }
    }
    // Checked after the look, so a timeout of zero still asks each item once.
    if (found >= 0 || (deadline && std::chrono::steady_clock::now() >= *deadline)) break;
    waker->waitUntil(deadline);
  }
  for (auto* item : items) item->unsubscribe(waker);
  return found;
}

int waitFirst(std::initializer_list<Waitable*> items, std::optional<std::chrono::milliseconds> timeout) {
  return waitFirst(std::vector<Waitable*>(items), timeout);
}

}  // namespace host
