#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <mutex>
#include <optional>

namespace host::desktop::x11 {

// The host's shared connection to the X server named by DISPLAY, held under its lock for a sequence of calls.
// The connection is opened on first use (and again after it was lost) with error handlers that never end the
// process: Xlib's defaults exit on a BadWindow, which any window id from a phone can cause, or a lost server.
class DisplayLock {
 public:
  DisplayLock();
  // Null when no display can be opened.
  Display* get() const { return dpy_; }
  explicit operator bool() const { return dpy_ != nullptr; }

 private:
  std::unique_lock<std::mutex> lock_;
  Display* dpy_ = nullptr;
};

// A connection of the caller's own (a thread that waits for events, like a selection owner), with the same
// error handlers; null when no display can be opened. The caller closes it with XCloseDisplay.
Display* openOwnDisplay();

// Whether the server dropped this connection. Xlib marks it dead and fails later calls, except XNextEvent,
// which then reads freed memory: wait with waitForEvent instead.
bool connectionLost(Display* dpy);

// The next event of the connection, waiting until the deadline (none: for ever); false at the deadline or when
// the connection is lost.
bool waitForEvent(Display* dpy, std::optional<std::chrono::steady_clock::time_point> deadline, XEvent* ev);

// The process's X error handler: marks the calling thread's ErrorTrap, never ends the process.
int onXError(Display* dpy, XErrorEvent* event);

// Collects the protocol errors of the calls made on this thread while it lives.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* dpy);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Waits for the server to have handled every call so far, then tells whether any of them failed.
  bool failed();

 private:
  Display* dpy_;
  ErrorTrap* outer_;
  bool failed_ = false;
  friend int onXError(Display*, XErrorEvent*);
};

// X resource ids have 29 bits; anything larger cannot name a window.
constexpr unsigned long kMaxXid = 0x1FFFFFFF;

}  // namespace host::desktop::x11
