#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace host {

// Runs callbacks at points in time on one shared background thread. Callbacks must be short.
namespace timers {

using TimerId = std::uint64_t;

TimerId at(std::chrono::steady_clock::time_point when, std::function<void()> fn);
TimerId after(std::chrono::milliseconds delay, std::function<void()> fn);
// Cancels a timer that has not fired yet; false when it already ran or was cancelled.
bool cancel(TimerId id);

}  // namespace timers
}  // namespace host
