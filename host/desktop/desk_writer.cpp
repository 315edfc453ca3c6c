#include "desktop/desk_writer.h"

#include <algorithm>

#include "base/log.h"
#include "desktop/clip_watch.h"
#include "desktop/clipboard.h"
#include "desktop/desk_replies.h"
#include "desktop/desk_times.h"
#include "desktop/lock_state.h"
#include "relay/phones.h"

namespace host::desktop {

namespace {

using Clock = std::chrono::steady_clock;

bool knownLocked() {
  SessionLock s = sessionLocked();
  return s.ok && s.locked;
}

// The capture ended: tell the viewer why, waiting out a locked screen so the phone reconnects to a picture.
void afterCaptureEnded(const deskWriterJob& job) {
  net::WebSocket& ws = job.ws;
  if (lockedNoPicture() && job.ctx->waitFor(deskTimes().lockSettle)) return;
  bool locked = lockedNoPicture();
  if (!locked && knownLocked()) {
    logLine("回到鎖定時鐘畫面：手機重連後重開抓畫面");
    ws.sendText(deskWarnMsg(""));
    return;
  }
  if (!locked) {
    ws.sendText(deskVideoEnded);
    return;
  }
  ws.sendText(deskLockedOn);
  ws.sendText(deskWarnMsg(lockedScreenWarning()));
  while (lockedNoPicture())
    if (job.ctx->waitFor(deskTimes().unlockPoll)) return;
  ws.sendText(deskLockedOff);
  logLine(knownLocked() ? "密碼框已關閉（回到鎖定時鐘畫面）：手機重連後重開抓畫面" : "電腦已解鎖：手機重連後重開抓畫面");
}

// One second's checks; false when the connection is to end (the screen was unlocked).
class viewerTicks {
 public:
  explicit viewerTicks(const deskWriterJob& job) : job_(job), clip_(getWinClipboard()), lock_(lockedNoPicture()) {
    if (lock_.shown()) job_.ws.sendText(deskLockedOn);
  }

  bool tick() {
    net::WebSocket& ws = job_.ws;
    if (auto change = lock_.tick(lockedNoPicture())) {
      if (*change) {
        ws.sendText(deskLockedOn);
        logLine("電腦螢幕鎖定：遠端暫時看不到畫面");
      } else {
        ws.sendText(deskLockedOff);
        logLine(knownLocked() ? "密碼框已關閉（回到鎖定時鐘畫面）：重開抓畫面" : "電腦已解鎖：重開抓畫面");
        ws.sendText(deskWarnMsg(""));
        // A fresh capture shows the unlocked desktop; the phone reconnects to it.
        job_.s->stopIntent();
        return false;
      }
    }
    if (!viewOnly(job_.token))
      if (auto text = clip_.change(getWinClipboard())) ws.sendText(deskClipMsg(*text));
    std::string warning = deskWarning();
    if (warning != lastWarning_) {
      ws.sendText(deskWarnMsg(warning));
      lastWarning_ = std::move(warning);
    }
    return true;
  }

 private:
  const deskWriterJob& job_;
  ClipWatch clip_;
  LockDebounce lock_;
  std::string lastWarning_;
};

void writeUntilEnd(const deskWriterJob& job) {
  viewerTicks ticks(job);
  const auto period = deskTimes().viewerTick;
  auto nextTick = Clock::now() + period;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now());
    int which = waitFirst({job.ctx.get(), &job.s->closed(), &job.v->out}, std::max(left, std::chrono::milliseconds(0)));
    if (which == 0) return;
    if (which == 1) {
      afterCaptureEnded(job);
      return;
    }
    if (which == 2) {
      auto msg = job.v->out.tryTake();
      if (msg && job.ws.send({*msg, true}, deskTimes().videoSendLimit)) return;
      continue;
    }
    // Ticks missed while one ran long (a slow clipboard owner) are not made up for.
    nextTick += period;
    if (nextTick < Clock::now()) nextTick = Clock::now() + period;
    if (!ticks.tick()) return;
  }
}

}  // namespace

void runDeskWriter(const deskWriterJob& job) {
  writeUntilEnd(job);
  job.ctx->cancel();
}

}  // namespace host::desktop
