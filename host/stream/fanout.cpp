#include <algorithm>
#include <thread>

#include "base/task.h"
#include "base/timers.h"
#include "stream/session.h"
#include "stream/timing.h"

namespace host {

namespace {
constexpr size_t gopMaxMessages = 240;
constexpr size_t gopMaxBytes = 2097152;
}  // namespace

void session::broadcast(std::string_view payload, bool isConfig, bool isKey, std::uint64_t pts) {
  broadcastFramed(frame(payload, isConfig, isKey, pts), isConfig, isKey);
}

void session::broadcastFramed(videoMsg msg, bool isConfig, bool isKey) {
  const auto len = std::int64_t(msg->size());
  const auto now = std::chrono::steady_clock::now();
  bool askKey = false;
  {
    std::lock_guard lock(mu);
    started = true;
    videoAt = now;
    stallAsked = false;
    if (isConfig) {
      config = msg;
      gop.clear();
      gopBytes = 0;
    } else if (isKey) {
      gop.assign(1, msg);
      gopBytes = msg->size();
    } else if (!gop.empty()) {
      if (gop.size() >= gopMaxMessages || gopBytes + msg->size() >= gopMaxBytes) {
        gop.clear();
        gopBytes = 0;
      } else {
        gop.push_back(msg);
        gopBytes += msg->size();
      }
    }
    for (const auto& v : viewers) {
      if (!isConfig && v->needKey) {
        if (isKey) {
          v->needKey = false;
          v->needKeyAt = {};
        } else if (v->unacked() > viewerWindowBytes) {
          // Held back by its window, not by a drop: a key frame now could not reach it either, and asking
          // would reset every other viewer's picture. Its wait starts once it acknowledges again.
          v->needKeyAt = {};
          continue;
        } else {
          if (v->needKeyAt == std::chrono::steady_clock::time_point{}) {
            v->needKeyAt = now;
          } else if (now - v->needKeyAt > streamTimes().keyWait) {
            v->needKeyAt = now;
            askKey = true;
          }
          continue;
        }
      }
      if (isConfig || v->unacked() <= viewerWindowBytes) {
        if (v->out.offer(msg))
          v->sent += len;
        else
          v->needKey = true;
      } else {
        v->needKey = true;
      }
    }
  }
  // requestKeyFrame takes mu itself, so it runs here, after mu was released, rather than on a thread of its
  // own per request. It may not run on the timer thread: its control write's time limit is a timer there.
  if (askKey) requestKeyFrame();
}

void session::broadcastText(const std::string& msg) {
  std::lock_guard lock(mu);
  for (const auto& v : viewers) v->text.offer(msg);
}

viewerPtr session::addViewer() {
  auto v = std::make_shared<viewer>();
  bool primed = false;
  {
    std::lock_guard lock(mu);
    if (ending || closed.isSet()) return nullptr;
    if (viewers.empty()) videoAt = std::max(videoAt, std::chrono::steady_clock::now());  // quiet while unwatched is no stall
    viewers.insert(v);
    if (config) v->out.offer(config);
    if (!gop.empty() && gop.size() < viewer::outCapacity - 1) {
      for (const auto& m : gop) {
        v->out.offer(m);
        v->sent += std::int64_t(m->size());
      }
      v->needKey = false;
      primed = true;
    }
  }
  if (!primed) requestKeyFrame();
  return v;
}

void session::removeViewer(const viewerPtr& v) {
  {
    std::lock_guard lock(mu);
    viewers.erase(v);
    if (!viewers.empty()) return;
  }
  endWhenUnwatched();
}

void session::endWhenUnwatched() {
  std::uint64_t departure;
  {
    std::lock_guard lock(mu);
    departure = ++leaveCount;
  }
  timers::after(streamTimes().idleEnd, [self = shared_from_this(), departure] {
    {
      std::lock_guard lock(self->mu);
      // A viewer came back, or a later departure started its own wait.
      if (!self->viewers.empty() || self->leaveCount != departure) return;
    }
    // The device's mu may be held through a whole session start and closing runs adb: neither belongs on
    // the timer thread, so the end, once per session, gets a task of its own.
    startTask("dev" + std::to_string(self->index()) + "-idle-end", [self, departure] {
      {
        // Decided under the device's mu, which a new viewer's lookup holds too: once ending is set, the
        // session is no longer the device's, and a viewer that still reached it is refused and looks again.
        std::lock_guard devLock(self->dev->mu);
        {
          std::lock_guard lock(self->mu);
          if (!self->viewers.empty() || self->leaveCount != departure) return;
          self->ending = true;
        }
        if (self->dev->sess == self) self->dev->sess.reset();
      }
      self->close();
    });
  });
}

void session::requestKeyFrame() {
  bool send = false;
  {
    std::lock_guard lock(mu);
    auto now = std::chrono::steady_clock::now();
    if (started && now - lastReset > streamTimes().keyResetGap) {
      lastReset = now;
      send = true;
    }
  }
  if (send) ctrl(std::string(1, char(17)));
}

}  // namespace host
