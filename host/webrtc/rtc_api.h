#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "webrtc/rtc_stack.h"

namespace host::webrtc {

// The process-wide WebRTC settings; tests replace the STUN list, the gathering limit and the clock before
// they negotiate. The defaults are the product's.
struct rtcProcessSettings {
  rtcIceSettings ice = [] {
    rtcIceSettings s;
    s.stunUrls = {"stun:stun.cloudflare.com:3478", "stun:stun.l.google.com:19302"};
    return s;
  }();
  // The clock that times samples.
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};
rtcProcessSettings& rtcSettings();

// The WebRTC stack the process negotiates with, built once from makeRtcBackend().
class rtcAPI {
 public:
  explicit rtcAPI(rtcBackend backend) : backend_(std::move(backend)) {}

  // The stack's answer to a phone's offer with the ICE settings in force; the reason there is no stack as
  // the error when there is none.
  rtcNegotiated answer(const std::string& offerSdp, rtcEvents events);

  // Tests: negotiate with stack instead of the system's (null: the system's again).
  void replaceStack(std::shared_ptr<rtcStack> stack);

 private:
  std::mutex mu_;
  rtcBackend backend_;
  std::shared_ptr<rtcStack> replaced_;
};

// Built on first use (thread safe).
rtcAPI& rtcApi();

}  // namespace host::webrtc
