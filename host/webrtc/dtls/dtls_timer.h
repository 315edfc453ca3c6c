#pragma once

#include <chrono>
#include <cstdint>

namespace host::webrtc {

using rtcClock = std::chrono::steady_clock;

// The retransmission timer mbedTLS asks for (mbedtls_ssl_set_timer_cb), read against the caller's clock: the
// transport moves `now` before each call into mbedTLS, so no real time passes inside it and tests can run a
// whole lossy handshake on a simulated clock.
class dtlsTimer {
 public:
  void setNow(rtcClock::time_point now) { now_ = now; }
  // When the final delay ends; max() while stopped.
  rtcClock::time_point expiry() const;

  static void set(void* self, std::uint32_t intermediateMs, std::uint32_t finalMs);  // finalMs 0: stop
  static int get(void* self);  // -1 stopped, 0 running, 1 past the intermediate delay, 2 past the final one

 private:
  rtcClock::time_point now_{};
  rtcClock::time_point started_{};
  std::chrono::milliseconds intermediate_{0}, final_{0};
  bool running_ = false;
};

}  // namespace host::webrtc
