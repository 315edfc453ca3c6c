#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/waitable.h"

namespace host {

// A one-shot event: set exactly once, then ready for ever.
class Signal : public Waitable {
 public:
  // Sets the signal; true for the one call that did it.
  bool set();
  bool isSet() const { return set_.load(std::memory_order_acquire); }
  bool ready() const override { return isSet(); }

  void wait();
  // True when the signal was set before the timeout passed.
  bool waitFor(std::chrono::milliseconds timeout);

 private:
  std::atomic<bool> set_{false};
  std::mutex mu_;
  std::condition_variable cv_;
};

}  // namespace host
