#pragma once

#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "webrtc/rtc_stack.h"

namespace host::webrtc::gst {

// Passes GStreamer's callbacks on to the owner's events until shut; shut() waits for calls in progress, so
// that none comes after it returns. Connection states reach the owner once per change.
class eventGate {
 public:
  explicit eventGate(rtcEvents events) : events_(std::move(events)) {}

  void state(std::string_view name);
  void data(std::string_view message);
  void keyRequest();
  void shut();

 private:
  std::shared_mutex mu_;
  bool shut_ = false;
  std::string lastState_;  // guarded by stateMu_
  std::mutex stateMu_;
  rtcEvents events_;
};

}  // namespace host::webrtc::gst
