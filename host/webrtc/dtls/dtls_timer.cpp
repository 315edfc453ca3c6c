/*
 * Answers mbedTLS's timer questions from two stored delays and the last time given to setNow,
 * without reading a real clock.
 */
#include "webrtc/dtls/dtls_timer.h"

namespace host::webrtc {

rtcClock::time_point dtlsTimer::expiry() const {
  return running_ ? started_ + final_ : rtcClock::time_point::max();
}

void dtlsTimer::set(void* self, std::uint32_t intermediateMs, std::uint32_t finalMs) {
  auto* t = static_cast<dtlsTimer*>(self);
  t->running_ = finalMs != 0;
  t->started_ = t->now_;
  t->intermediate_ = std::chrono::milliseconds(intermediateMs);
  t->final_ = std::chrono::milliseconds(finalMs);
}

int dtlsTimer::get(void* self) {
  auto* t = static_cast<dtlsTimer*>(self);
  if (!t->running_) return -1;
  auto elapsed = t->now_ - t->started_;
  // Tested before the intermediate delay: with delays of 250 and 1000 ms, 1000 ms elapsed meets
  // both and must give 2.
  if (elapsed >= t->final_) return 2;
  if (elapsed >= t->intermediate_) return 1;
  return 0;
}

}  // namespace host::webrtc
