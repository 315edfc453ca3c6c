/*
 * Keeps the process-wide quality level of desktop capture behind one mutex. setDeskQ changes it on
 * request and returns whether it did; deskLowQ reads it, and lets a low level lapse once lowExpiry
 * has passed since the last request for it.
 */
#include "desktop/capture_quality.h"

#include <chrono>
#include <mutex>
#include <optional>

#include "base/log.h"
#include "desktop/desk_times.h"

namespace host::desktop {

namespace {

using Clock = std::chrono::steady_clock;

struct QualityState {
  std::mutex mu;
  bool lowQuality = false;
  std::optional<Clock::time_point> lowAskedAt;
  std::optional<Clock::time_point> switchedAt;
};

QualityState& deskQuality() {
  static QualityState q;
  return q;
}

}  // namespace

bool deskLowQ() {
  auto& q = deskQuality();
  std::lock_guard lock(q.mu);
  if (q.lowQuality && q.lowAskedAt && deskTimes().now() - *q.lowAskedAt > deskTimes().lowExpiry) {
    // A lapse leaves switchedAt alone, so it does not start a new qualityGap.
    q.lowQuality = false;
  }
  return q.lowQuality;
}

bool setDeskQ(bool low) {
  auto& q = deskQuality();
  std::lock_guard lock(q.mu);
  auto now = deskTimes().now();
  // Recorded even when the level stays as it is, so repeated low requests keep it from lapsing.
  if (low) q.lowAskedAt = now;
  // The stored level, not the lapsed one: a lapsed low still counts as low until a command is built.
  if (low == q.lowQuality) return false;
  // A switch inside the gap is dropped, not queued; the caller has to ask again.
  if (q.switchedAt && now - *q.switchedAt < deskTimes().qualityGap) return false;
  q.lowQuality = low;
  q.switchedAt = now;
  logf("畫質切換：省畫質 = {}", low ? "true" : "false");
  return true;
}

void resetDeskQuality() {
  auto& q = deskQuality();
  std::lock_guard lock(q.mu);
  q.lowQuality = false;
  q.lowAskedAt.reset();
  q.switchedAt.reset();
}

}  // namespace host::desktop
