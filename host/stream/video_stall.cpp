#include <fmt/format.h>

#include "base/log.h"
#include "base/task.h"
#include "base/timers.h"
#include "stream/session.h"
#include "stream/timing.h"

namespace host {

// A screen server that stops sending video but keeps its socket open would leave every viewer on a frozen
// picture with no word of it. The quiet time only counts while someone watches: unwatched, a session is on
// its way to its idle end anyway.
void session::watchVideoStall() {
  std::weak_ptr<session> weak = weak_from_this();
  timers::after(streamTimes().stallCheck, [weak] {
    auto self = weak.lock();
    if (!self || self->closed.isSet()) return;
    self->checkVideoStall(std::chrono::steady_clock::now());
    self->watchVideoStall();
  });
}

void session::checkVideoStall(std::chrono::steady_clock::time_point now) {
  bool askKey = false, end = false;
  std::chrono::milliseconds quiet{};
  {
    std::lock_guard lock(mu);
    if (viewers.empty()) {
      videoAt = now;
      return;
    }
    quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - videoAt);
    if (quiet >= streamTimes().stallEnd && !stallEnding) {
      stallEnding = true;
      end = true;
    } else if (quiet >= streamTimes().stallKey && !stallAsked) {
      stallAsked = true;
      askKey = true;
    }
  }
  if (!end && !askKey) return;
  // Both run adb or a control write with a time limit of its own: neither belongs on the timer thread.
  const std::string tag = "dev" + std::to_string(index());
  const double secs = quiet.count() / 1000.0;
  if (end) {
    startTask(tag + "-stall-end", [self = shared_from_this(), secs] {
      logf("裝置 {} 影片 {:.1f} 秒沒有畫面，結束工作階段", self->index(), secs);
      self->close();
    });
  } else {
    startTask(tag + "-stall-key", [self = shared_from_this(), secs] {
      logf("裝置 {} 影片 {:.1f} 秒沒有畫面，要一張關鍵畫面", self->index(), secs);
      self->requestKeyFrame();
    });
  }
}

}  // namespace host
