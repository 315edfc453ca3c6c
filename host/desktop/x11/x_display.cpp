#include "desktop/x11/x_display.h"

#include <poll.h>

#include <cerrno>
#include <atomic>
#include <mutex>
#include <set>

#include "base/log.h"
#include "platform/system.h"

namespace host::desktop::x11 {

namespace {

std::mutex sharedMu;
Display* shared = nullptr;
// Set by the I/O error handlers when the shared connection broke; the next lock opens a new one. The broken
// one is left open: another thread may still hold its pointer for a call that now fails at once.
std::atomic<bool> sharedLost{false};

thread_local ErrorTrap* activeTrap = nullptr;

std::mutex lostMu;
std::set<Display*> lostDisplays;  // never closed, so a pointer is never reused for another connection

int onXIOError(Display*) { return 0; }

void onXIOExit(Display* dpy, void*) {
  {
    std::lock_guard lock(lostMu);
    lostDisplays.insert(dpy);
  }
  if (dpy == shared) sharedLost = true;
  logLine("X 連線中斷");
}

void installHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXIOError);
  });
}

}  // namespace

int onXError(Display*, XErrorEvent* event) {
  if (activeTrap) activeTrap->failed_ = true;
  (void)event;
  return 0;
}

bool connectionLost(Display* dpy) {
  std::lock_guard lock(lostMu);
  return lostDisplays.count(dpy) > 0;
}

bool waitForEvent(Display* dpy, std::optional<std::chrono::steady_clock::time_point> deadline, XEvent* ev) {
  for (;;) {
    // XPending reads what arrived without blocking; a dropped connection shows here as lost.
    if (XPending(dpy) > 0) {
      XNextEvent(dpy, ev);
      return true;
    }
    if (connectionLost(dpy)) return false;
    int wait = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait = static_cast<int>(left.count());
    }
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    if (::poll(&p, 1, wait) < 0 && errno != EINTR) return false;
  }
}

Display* openOwnDisplay() {
  installHandlers();
  auto name = platform::getEnv("DISPLAY");
  if (!name || name->empty()) return nullptr;
  Display* dpy = XOpenDisplay(name->c_str());
  // Without an exit handler of its own, Xlib ends the process when the server goes away.
  if (dpy) XSetIOErrorExitHandler(dpy, onXIOExit, nullptr);
  return dpy;
}

DisplayLock::DisplayLock() : lock_(sharedMu) {
  if (!shared || sharedLost.exchange(false)) shared = openOwnDisplay();
  dpy_ = shared;
}

ErrorTrap::ErrorTrap(Display* dpy) : dpy_(dpy), outer_(activeTrap) { activeTrap = this; }

ErrorTrap::~ErrorTrap() { activeTrap = outer_; }

bool ErrorTrap::failed() {
  XSync(dpy_, False);
  return failed_;
}

}  // namespace host::desktop::x11
