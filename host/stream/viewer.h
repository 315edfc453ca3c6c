#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/queue.h"
#include "stream/frame.h"
#include "stream/rtc_slot.h"

namespace host {

// One connected viewer of a session. The queues are thread-safe; the other fields belong to the session's mu.
struct viewer {
  static constexpr size_t outCapacity = 360;
  static constexpr size_t textCapacity = 16;

  explicit viewer(size_t outCap = outCapacity, size_t textCap = textCapacity) : out(outCap), text(textCap) {}

  BoundedQueue<videoMsg> out;      // video messages for the viewer's writer
  BoundedQueue<std::string> text;  // JSON text messages for the viewer's writer
  bool needKey = true;             // no delta frames until the next key frame
  std::chrono::steady_clock::time_point needKeyAt{};  // when the current key-frame wait began being tracked
  std::int64_t sent = 0;           // bytes of video messages put into out
  std::int64_t acked = 0;          // bytes the viewer reports as received
  std::shared_ptr<rtcSlot> rtc;    // desktop viewers: WebRTC delivery, when negotiated

  // Takes the viewer's report of the bytes it received (under the session's mu). The number comes from the
  // phone: a negative one is ignored and one beyond the bytes sent counts as all of them, so that the window
  // sent - acked stays between 0 and sent and its arithmetic cannot overflow.
  void takeAck(std::int64_t n) {
    if (n < 0) return;
    acked = std::min(n, sent);
  }

  // The bytes sent and not yet acknowledged (under the session's mu).
  std::int64_t unacked() const { return sent - acked; }
};

using viewerPtr = std::shared_ptr<viewer>;

// Bytes a viewer may have sent and not acknowledged before delta frames stop for it.
constexpr std::int64_t viewerWindowBytes = 3 * 1048576;

}  // namespace host
