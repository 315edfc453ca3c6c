#include "body_watch.h"

namespace relay {

BodyWatch::BodyWatch(const host::net::Request& r, std::chrono::milliseconds idle,
                     std::optional<std::chrono::milliseconds> whole)
    : state_(std::make_shared<State>()), idle_(idle) {
  state_->connection = r.connection();
  if (!state_->connection) return;
  const auto now = std::chrono::steady_clock::now();
  idleTimer_ = arm(now + idle_);
  if (whole) wholeTimer_ = arm(now + *whole);
}

BodyWatch::~BodyWatch() {
  if (idleTimer_) host::timers::cancel(idleTimer_);
  if (wholeTimer_) host::timers::cancel(wholeTimer_);
}

host::timers::TimerId BodyWatch::arm(std::chrono::steady_clock::time_point when) {
  // The timer holds the state, not the watch: it may run just as the watch goes.
  return host::timers::at(when, [state = state_] { state->fire(); });
}

void BodyWatch::progressed() {
  if (!state_->connection || state_->fired) return;
  if (idleTimer_) host::timers::cancel(idleTimer_);
  idleTimer_ = arm(std::chrono::steady_clock::now() + idle_);
}

void BodyWatch::hold() {
  if (idleTimer_) host::timers::cancel(idleTimer_);
  idleTimer_ = 0;
}

}  // namespace relay
