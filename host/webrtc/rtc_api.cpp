/*
 * Holds the process-wide settings and the object that passes offers to the current stack, each
 * built on first use.
 */
#include "webrtc/rtc_api.h"

namespace host::webrtc {

rtcProcessSettings& rtcSettings() {
  static rtcProcessSettings s;
  return s;
}

rtcNegotiated rtcAPI::answer(const std::string& offerSdp, rtcEvents events) {
  std::shared_ptr<rtcStack> stack;
  std::string err;
  {
    // The lock covers only the choice of stack; the copied pointer keeps that stack alive through
    // a long negotiation even if replaceStack() swaps it.
    std::lock_guard lock(mu_);
    stack = replaced_ ? replaced_ : backend_.stack;
    err = backend_.err;
  }
  if (!stack) return {nullptr, "", Error(err)};
  return stack->answer(offerSdp, rtcSettings().ice, std::move(events));
}

void rtcAPI::replaceStack(std::shared_ptr<rtcStack> stack) {
  std::lock_guard lock(mu_);
  replaced_ = std::move(stack);
}

rtcAPI& rtcApi() {
  static rtcAPI api(makeRtcBackend());
  return api;
}

}  // namespace host::webrtc
