// Lock state on Linux: the X screen saver stands for the Windows secure desktop, logind's LockedHint for the
// session lock.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <mutex>

#include "base/strings.h"
#include "desktop/keep_awake_backend.h"
#include "desktop/lock_state.h"
#include "desktop/x11/x_display.h"
#include "platform/process.h"
#include "platform/system.h"

namespace host::desktop {

bool isDeskLocked() {
  x11::DisplayLock dpy;
  if (!dpy) return true;
  int event = 0, error = 0;
  if (!XScreenSaverQueryExtension(dpy.get(), &event, &error)) return false;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return false;
  bool on = XScreenSaverQueryInfo(dpy.get(), DefaultRootWindow(dpy.get()), info) && info->state == ScreenSaverOn;
  XFree(info);
  return on;
}

namespace {

SessionLock askLogind() {
  auto id = platform::getEnv("XDG_SESSION_ID");
  if (!id || id->empty()) return {};
  platform::ProcessSpec cmd;
  cmd.program = "loginctl";
  cmd.args = {"show-session", *id, "-p", "LockedHint", "--value"};
  cmd.output = platform::OutputMode::Separate;
  auto run = platform::runProcess(cmd, std::chrono::seconds(2));
  if (!run.ok() || run.value.timedOut || run.value.exitStatus != 0) return {};
  std::string_view answer = trimSpace(run.value.out);
  if (answer == "yes") return {true, true};
  if (answer == "no") return {false, true};
  return {};
}

}  // namespace

SessionLock sessionLocked() {
  // Every viewer asks each second: one answer a second serves them all.
  static std::mutex mu;
  static std::chrono::steady_clock::time_point askedAt;
  static SessionLock last;
  static bool asked = false;
  std::lock_guard lock(mu);
  auto now = std::chrono::steady_clock::now();
  if (!asked || now - askedAt >= std::chrono::seconds(1)) {
    last = askLogind();
    askedAt = std::chrono::steady_clock::now();
    asked = true;
  }
  return last;
}

// X has no elevated windows.
bool foregroundElevated() { return false; }

bool requestKeepAwake() {
  // The suspension lasts while this connection does: it is held for the life of the process. It covers the
  // screen saver and DPMS; system sleep is not inhibited.
  Display* dpy = x11::openOwnDisplay();
  if (!dpy) return false;
  int event = 0, error = 0;
  if (!XScreenSaverQueryExtension(dpy, &event, &error)) {
    XCloseDisplay(dpy);
    return false;
  }
  XScreenSaverSuspend(dpy, True);
  XSync(dpy, False);
  return true;
}

}  // namespace host::desktop
