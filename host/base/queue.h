#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "base/waitable.h"

namespace host {

// A bounded first-in first-out queue between tasks. Offering never waits; taking may.
template <class T>
class BoundedQueue : public Waitable {
 public:
  explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}

  // Adds item unless the queue is full or closed; false when it was not added.
  bool offer(T item) {
    {
      std::lock_guard lock(mu_);
      if (closed_ || items_.size() >= capacity_) return false;
      items_.push_back(std::move(item));
    }
    cv_.notify_one();
    notifyWaiters();
    return true;
  }

  // Waits for an item; nothing once the queue is closed and empty.
  std::optional<T> take() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !items_.empty() || closed_; });
    return popLocked();
  }

  // Waits at most timeout for an item.
  std::optional<T> takeFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, timeout, [&] { return !items_.empty() || closed_; });
    return popLocked();
  }

  std::optional<T> tryTake() {
    std::lock_guard lock(mu_);
    return popLocked();
  }

  // No more offers succeed; takers drain what is left, then get nothing.
  void close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    cv_.notify_all();
    notifyWaiters();
  }

  size_t size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }
  size_t capacity() const { return capacity_; }

  bool ready() const override {
    std::lock_guard lock(mu_);
    return !items_.empty() || closed_;
  }

 private:
  std::optional<T> popLocked() {
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  const size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace host
