#pragma once

#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "webrtc/rtc_stack.h"

namespace host::webrtc {

// The owner's events behind a gate that close() shuts: once shut() has returned no event runs or starts.
// Safe from any thread; a state equal to the last one is not repeated.
class eventGate {
 public:
  explicit eventGate(rtcEvents events) : events_(std::move(events)) {}

  void state(std::string_view name);
  void data(std::string_view message);
  void keyRequest();
  void shut();
  // The last state there will be, then shut: nothing can come after it.
  void shutWith(std::string_view lastState);

 private:
  std::shared_mutex mu_;
  bool shut_ = false;
  std::mutex stateMu_;     // keeps two changes in the order they happened
  std::string lastState_;  // guarded by stateMu_
  rtcEvents events_;
};

}  // namespace host::webrtc
