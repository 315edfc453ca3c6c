#include "net/stall_watch.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include "net/beast.h"

namespace host::net::detail {

// The timer is touched only on serverIo()'s thread; arm and disarm change the wanted state under mu and ask
// that thread to bring the timer in line with it, so the order in which those requests run does not matter.
struct StallWatch::State {
  explicit State(std::function<void()> s) : stop(std::move(s)), timer(serverIo()) {}

  std::mutex mu;
  std::function<void()> stop;
  bool armed = false;
  bool fired = false;
  std::uint64_t generation = 0;
  std::chrono::steady_clock::time_point deadline;
  asio::steady_timer timer;
};

void StallWatch::syncTimer(const std::shared_ptr<State>& s) {
  std::unique_lock lock(s->mu);
  if (!s->armed) {
    s->timer.cancel();
    return;
  }
  std::uint64_t generation = s->generation;
  s->timer.expires_at(s->deadline);
  lock.unlock();
  s->timer.async_wait([s, generation](const beast::error_code& ec) {
    if (ec) return;
    std::lock_guard lock(s->mu);
    if (!s->armed || s->generation != generation) return;
    s->armed = false;
    s->fired = true;
    s->stop();
  });
}

StallWatch::StallWatch(std::function<void()> stop) : state_(std::make_shared<State>(std::move(stop))) {}

StallWatch::~StallWatch() { disarm(); }

void StallWatch::arm(std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(state_->mu);
    state_->armed = true;
    state_->fired = false;
    ++state_->generation;
    state_->deadline = std::chrono::steady_clock::now() + limit;
  }
  asio::post(serverIo(), [s = state_] { syncTimer(s); });
}

bool StallWatch::disarm() {
  {
    std::lock_guard lock(state_->mu);
    // Not armed: never armed, or the limit passed and stop ran (which disarms).
    if (!state_->armed) return std::exchange(state_->fired, false);
    state_->armed = false;
    ++state_->generation;
  }
  asio::post(serverIo(), [s = state_] { syncTimer(s); });
  return false;
}

}  // namespace host::net::detail
