#include "base/timers.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace host::timers {

namespace {

class TimerThread {
 public:
  TimerId add(std::chrono::steady_clock::time_point when, std::function<void()> fn) {
    std::lock_guard lock(mu_);
    if (!started_) {
      started_ = true;
      std::thread([this] { run(); }).detach();
    }
    TimerId id = ++nextId_;
    // The id in the key keeps timers with the same due time apart and runs them in the order they
    // were added.
    queue_.emplace(Key{when, id}, std::move(fn));
    // The new timer may be due before the one the thread sleeps for, so it must look again.
    cv_.notify_all();
    return id;
  }

  bool cancel(TimerId id) {
    std::lock_guard lock(mu_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->first.second == id) {
        queue_.erase(it);
        return true;
      }
    }
    return false;
  }

 private:
  using Key = std::pair<std::chrono::steady_clock::time_point, TimerId>;

  [[noreturn]] void run() {
    std::unique_lock lock(mu_);
    while (true) {
      if (queue_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto first = queue_.begin();
      if (first->first.first > std::chrono::steady_clock::now()) {
        // A copy: a cancel while this waits erases the entry the key lives in.
        const auto when = first->first.first;
        cv_.wait_until(lock, when);
        continue;
      }
      auto fn = std::move(first->second);
      queue_.erase(first);
      lock.unlock();
      fn();
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<Key, std::function<void()>> queue_;
  TimerId nextId_ = 0;
  bool started_ = false;
};

// Never destroyed: the thread outlives static destruction at process exit.
TimerThread& timerThread() {
  static auto* t = new TimerThread();
  return *t;
}

}  // namespace

TimerId at(std::chrono::steady_clock::time_point when, std::function<void()> fn) {
  return timerThread().add(when, std::move(fn));
}

TimerId after(std::chrono::milliseconds delay, std::function<void()> fn) {
  return at(std::chrono::steady_clock::now() + delay, std::move(fn));
}

bool cancel(TimerId id) { return timerThread().cancel(id); }

}  // namespace host::timers
