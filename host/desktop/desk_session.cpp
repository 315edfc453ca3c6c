#include "desktop/desk_session.h"

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/task.h"
#include "base/timers.h"
#include "core/lines.h"
#include "desktop/annexb.h"
#include "desktop/capture_cmd.h"
#include "desktop/desk_times.h"
#include "desktop/encoder_pick.h"
#include "desktop/window_fit.h"

namespace host::desktop {

namespace {

using Clock = std::chrono::steady_clock;

struct SessionTable {
  std::mutex mu;  // held for a whole capture start, tool download and encoder probe included
  std::map<std::string, deskSessionPtr, std::less<>> byWin;
};

SessionTable& deskSessions() {
  static SessionTable t;
  return t;
}

void restoreFitted(const std::string& win) { restoreWindow(win); }
std::atomic<RestoreWindowFn> restoreHook{restoreFitted};

// The window id as a double-quoted, escaped text for the log (it comes from a phone).
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

constexpr size_t kReadChunk = 65536;

}  // namespace

viewerPtr newDeskViewer() { return std::make_shared<viewer>(deskViewerOut, deskViewerText); }

void deskSession::addViewer(const viewerPtr& v) {
  std::lock_guard lock(mu_);
  viewers_.insert(v);
  if (config_) v->out.offer(config_);
  if (run_.messages().empty()) return;
  for (const auto& m : run_.messages()) v->out.offer(m);
  v->sent += run_.bytes();
  v->needKey = false;
}

size_t deskSession::viewerCount() {
  std::lock_guard lock(mu_);
  return viewers_.size();
}

void deskSession::ack(const viewerPtr& v, std::int64_t bytes) {
  std::lock_guard lock(mu_);
  v->takeAck(bytes);
}

void deskSession::wantKey(const viewerPtr& v) {
  std::lock_guard lock(mu_);
  v->needKey = true;
}

void deskSession::setRtc(const viewerPtr& v, std::shared_ptr<rtcSlot> slot) {
  std::lock_guard lock(mu_);
  if (v->rtc) v->needKey = true;
  v->rtc = std::move(slot);
}

void deskSession::rtcWantKey(const viewerPtr& v) {
  std::lock_guard lock(mu_);
  if (v->rtc) v->rtc->wantKey();
}

void deskSession::leave(const viewerPtr& v) {
  std::uint64_t departure;
  {
    std::lock_guard lock(mu_);
    viewers_.erase(v);
    if (!viewers_.empty()) return;
    departure = ++departures_;
  }
  // A timer, not a parked thread: quick reconnects would otherwise leave one sleeping thread each.
  timers::after(deskTimes().idleStop, [self = shared_from_this(), departure] {
    if (!self->idleSince(departure)) return;
    // Ending the capture and restoring the window call the system: not on the timer thread.
    startTask("desk-idle-stop", [self, departure] { self->stopAfterIdle(departure); });
  });
}

bool deskSession::idleSince(std::uint64_t departure) {
  std::lock_guard lock(mu_);
  return viewers_.empty() && departures_ == departure;
}

void deskSession::stopAfterIdle(std::uint64_t departure) {
  if (!idleSince(departure)) return;
  stopIntent();
  if (win_.empty()) return;
  bool restore = false;
  {
    auto& table = deskSessions();
    std::lock_guard lock(table.mu);
    auto it = table.byWin.find(win_);
    restore = it == table.byWin.end() || it->second.get() == this;
  }
  if (restore) restoreHook.load()(win_);
}

void deskSession::broadcast(const videoMsg& msg, bool isConfig, bool isKey) {
  std::lock_guard lock(mu_);
  if (isConfig) config_ = msg;
  else run_.add(msg, isKey);
  std::string_view payload = std::string_view(*msg).substr(std::min(msg->size(), frameHeaderLen));
  for (const auto& v : viewers_) {
    if (v->rtc) {
      if (!isConfig && config_ && config_->size() > frameHeaderLen) {
        v->rtc->seedCfg(std::string_view(*config_).substr(frameHeaderLen));
      }
      if (msg->size() > frameHeaderLen && v->rtc->write(payload, isConfig, isKey)) continue;
      // The track went down: its pictures never reached the WebSocket.
      if (v->rtc->takeFellBack()) v->needKey = true;
    }
    if (!isConfig && v->needKey) {
      if (!isKey) continue;
      v->needKey = false;
    }
    if (isConfig || v->unacked() <= deskBacklogLimit) {
      if (v->out.offer(msg)) {
        v->sent += static_cast<std::int64_t>(msg->size());
        continue;
      }
    }
    v->needKey = true;
  }
}

void deskSession::stopIntent() {
  // Set before the kill: read checks the flag once the output ends, and would otherwise take an
  // early deliberate stop for a failed capture.
  intent_.store(true);
  if (cmd_) cmd_->kill();
}

void deskSession::read(platform::PipeEnd& out) {
  const auto start = Clock::now();
  auto lastKey = start;
  bool videoSeen = false, watchdogFired = false;
  AccessUnitCutter cutter;
  std::vector<char> buf(kReadChunk);
  auto onUnit = [&](std::string_view unit) {
    auto now = Clock::now();
    auto ts = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - start).count());
    FramedUnit framed = frameAccessUnit(unit, ts, wallClockMillis());
    if (framed.config) broadcast(framed.config, true, false);
    if (!framed.picture) return;
    videoSeen = true;
    if (framed.key) {
      // lastKey starts at the beginning of the read, so an encoder that never sends a key frame
      // trips the watchdog too. It fires at most once per session.
      lastKey = now;
    } else if (!watchdogFired && now - lastKey > deskTimes().keyWatchdog) {
      watchdogFired = true;
      // An encoder that stops sending key frames leaves late viewers black: libx264 always sends them.
      if (forceSoftwareEncoder("6 秒沒有關鍵幀", true)) stopIntent();
    }
    broadcast(framed.picture, false, framed.key);
  };
  for (;;) {
    auto n = out.read(buf.data(), buf.size());
    if (!n.ok() || n.value == 0) break;
    cutter.feed(std::string_view(buf.data(), n.value), onUnit);
  }
  // From here getDesk no longer hands out this session and starts a new capture instead.
  closed_.set();
  // The output can end while the process is still running.
  if (cmd_) cmd_->kill();
  logLine("桌面分享結束");
  // Only a capture that ended early, without one picture and without stopIntent, counts as a
  // failure of the method.
  if (!videoSeen && Clock::now() - start < deskTimes().earlyFailure && !intent_.load()) onCaptureFailedFast();
}

deskRes getDesk(std::string_view win) {
  auto& table = deskSessions();
  std::lock_guard lock(table.mu);
  if (auto it = table.byWin.find(win); it != table.byWin.end() && !it->second->closed().isSet()) {
    return {it->second, Error()};
  }
  auto capture = captureCmd(win);
  if (!capture.ok()) return {nullptr, capture.err};
  auto started = platform::startProcess(capture.value.cmd);
  if (!started.ok()) return {nullptr, started.err};
  // Shared by the session and the three tasks below, so the process object and its pipes last
  // until the final user is done.
  std::shared_ptr<platform::Process> proc = std::move(started.value);
  auto session = std::make_shared<deskSession>(std::string(win), proc, capture.value.w, capture.value.h);
  startTask("desk-log", [proc] { logLines("[capture]", *proc->stderrPipe()); });
  startTask("desk-read", [session, proc] { session->read(*proc->stdoutPipe()); });
  startTask("desk-wait", [proc] {
    auto status = proc->wait();
    if (status.ok()) {
      logf("抓畫面程式結束: exit status {}", status.value);
    } else {
      logf("抓畫面程式結束: {}", status.err.text());
    }
  });
  // This also replaces a closed session left under the same window.
  table.byWin[std::string(win)] = session;
  logf("畫面分享開始 {} {}x{}", quoted(win), capture.value.w, capture.value.h);
  return {session, Error()};
}

void setRestoreWindow(RestoreWindowFn fn) { restoreHook.store(fn ? fn : restoreFitted); }

void restartTarget(const std::string& win) {
  deskSessionPtr taken;
  {
    auto& table = deskSessions();
    std::lock_guard lock(table.mu);
    if (auto it = table.byWin.find(win); it != table.byWin.end()) {
      taken = std::move(it->second);
      table.byWin.erase(it);
    }
  }
  // Stopped after the entry is gone and the lock released, so a viewer that reconnects cannot join
  // the dying capture.
  if (taken) taken->stopIntent();
}

}  // namespace host::desktop
