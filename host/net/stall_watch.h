#pragma once

// A deadline for the blocking reads of one server connection. Included by host/net sources only.

#include <chrono>
#include <functional>
#include <memory>

namespace host::net::detail {

// Blocking socket calls take no deadline, so a timer on serverIo() runs stop (a shutdown of the socket, which
// makes the blocked call fail) when the client keeps the connection's thread waiting past the limit.
class StallWatch {
 public:
  explicit StallWatch(std::function<void()> stop);
  ~StallWatch();
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;

  // Starts the limit afresh.
  void arm(std::chrono::milliseconds limit);
  // Stops watching; true when the limit had passed and stop ran. Once it returns, stop no longer runs.
  bool disarm();

 private:
  struct State;
  // Brings the timer in line with the state; runs on serverIo()'s thread.
  static void syncTimer(const std::shared_ptr<State>& s);
  std::shared_ptr<State> state_;
};

}  // namespace host::net::detail
