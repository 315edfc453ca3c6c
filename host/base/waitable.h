#pragma once

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace host {

// Wakes one thread that waits for the first of several events (see waitFirst). A subclass may wake something
// else instead, such as an I/O loop that sends what became ready.
class Waker {
 public:
  virtual ~Waker() = default;
  virtual void wake();
  // Waits until woken or until the deadline; clears the wake-up either way.
  void waitUntil(std::optional<std::chrono::steady_clock::time_point> deadline);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
};

// Something a thread can wait for together with other such things: a queue with an item, a signal that was
// set, a context that ended.
class Waitable {
 public:
  virtual ~Waitable() = default;
  virtual bool ready() const = 0;

  void subscribe(const std::shared_ptr<Waker>& waker);
  void unsubscribe(const std::shared_ptr<Waker>& waker);

 protected:
  // Called by the owner after its state changed in a way that may make it ready.
  void notifyWaiters();

 private:
  std::mutex wakersMu_;
  std::vector<std::shared_ptr<Waker>> wakers_;
};

// Waits until one of items is ready and gives its position, or -1 when the timeout passed first. When several
// are ready, the first in the list wins.
int waitFirst(std::initializer_list<Waitable*> items,
              std::optional<std::chrono::milliseconds> timeout = std::nullopt);
int waitFirst(const std::vector<Waitable*>& items,
              std::optional<std::chrono::milliseconds> timeout = std::nullopt);

}  // namespace host
