#include "desktop/x11/x_display.h"

#include <atomic>
#include <mutex>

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

int onXIOError(Display*) { return 0; }

void onXIOExit(Display* dpy, void*) {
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
