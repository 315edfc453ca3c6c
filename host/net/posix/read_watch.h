#pragma once

// The limits of the client's blocking body reads. Included by host/net/posix sources only.

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "base/timers.h"
#include "net/http_exchange.h"

namespace host::net::detail {

// A blocking read takes no deadline, so a timer shuts the socket down (which makes the blocked read fail)
// once the call's deadline passes or nothing arrived for its idle limit. Reads only mark their progress; the
// timer wakes once per limit, not once per read.
class ReadWatch {
 public:
  ReadWatch(int fd, Deadline whole, std::optional<std::chrono::milliseconds> idle)
      : state_(std::make_shared<State>(fd, whole, idle)) {
    schedule(state_);
  }
  ~ReadWatch() {
    std::lock_guard lock(state_->mu);
    state_->alive = false;
    timers::cancel(state_->timer);
  }
  ReadWatch(const ReadWatch&) = delete;
  ReadWatch& operator=(const ReadWatch&) = delete;

  // Bytes came: the idle limit starts afresh.
  void progress() { state_->last.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); }
  // The limit passed and the socket was shut down.
  bool expired() const {
    std::lock_guard lock(state_->mu);
    return state_->expired;
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct State {
    State(int f, Deadline w, std::optional<std::chrono::milliseconds> i)
        : fd(f), whole(w), idle(i), last(Clock::now().time_since_epoch().count()) {}
    std::mutex mu;
    const int fd;
    const Deadline whole;
    const std::optional<std::chrono::milliseconds> idle;
    std::atomic<Clock::rep> last;
    bool alive = true;
    bool expired = false;
    timers::TimerId timer = 0;
  };

  static Clock::time_point due(const State& s) {
    Clock::time_point end = Clock::time_point::max();
    if (s.idle) end = Clock::time_point(Clock::duration(s.last.load(std::memory_order_relaxed))) + *s.idle;
    if (s.whole && *s.whole < end) end = *s.whole;
    return end;
  }

  // Under mu, or before the watch is shared.
  static void schedule(const std::shared_ptr<State>& s) {
    Clock::time_point when = due(*s);
    if (when == Clock::time_point::max()) return;
    s->timer = timers::at(when, [weak = std::weak_ptr<State>(s)] {
      auto s = weak.lock();
      if (!s) return;
      std::lock_guard lock(s->mu);
      if (!s->alive) return;
      if (Clock::now() < due(*s)) return schedule(s);  // bytes came meanwhile
      s->expired = true;
      ::shutdown(s->fd, SHUT_RDWR);
    });
  }

  std::shared_ptr<State> state_;
};

}  // namespace host::net::detail
