#pragma once

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace host::test {

// The standard output of an X tool (xdotool, xclip, xwininfo); with input, fed to its standard input.
inline std::string run(const std::string& program, std::vector<std::string> args, const std::string& input = "") {
  platform::ProcessSpec cmd;
  cmd.program = program;
  cmd.args = std::move(args);
  cmd.output = platform::OutputMode::Separate;
  if (!input.empty()) {
    // The shell feeds standard input. A tool that stays behind to serve (xclip -i) must not hold the
    // output pipe open.
    cmd.args.insert(cmd.args.begin(), {"-c", "printf %s \"$0\" | " + program + " \"$@\" >/dev/null 2>&1", input});
    cmd.program = "sh";
  }
  auto r = platform::runProcess(cmd, std::chrono::seconds(10));
  return r.value.out;
}

inline bool eventually(const std::function<bool()>& ok, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ok();
}

// A window of the test's own client, with the events it got.
class TestWindow {
 public:
  enum Kind { normal, tool, minimised };
  TestWindow(Display* d, const std::string& title, int x, int y, unsigned w, unsigned h, Kind kind = normal)
      : d_(d) {
    XSetWindowAttributes attrs{};
    attrs.override_redirect = kind == tool;
    attrs.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | FocusChangeMask;
    win_ = XCreateWindow(d, DefaultRootWindow(d), x, y, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                         CWOverrideRedirect | CWEventMask, &attrs);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XChangeProperty(d, win_, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    long pid = getpid();
    XChangeProperty(d, win_, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    if (kind == minimised) {
      // What a manager does: unmapped, with WM_STATE Iconic.
      Atom wmState = XInternAtom(d, "WM_STATE", False);
      long state[2] = {IconicState, 0};
      XChangeProperty(d, win_, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
    } else {
      XMapWindow(d, win_);
    }
    XSync(d, False);
  }
  ~TestWindow() {
    XDestroyWindow(d_, win_);
    XSync(d_, False);
  }
  Window id() const { return win_; }
  std::string winId() const { return "w" + std::to_string(win_); }
  void focus() {
    XSetInputFocus(d_, win_, RevertToParent, CurrentTime);
    XSync(d_, False);
  }
  // Waits for the next event of the given types.
  bool next(long mask, XEvent* ev, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
    return eventually([&] { return XCheckWindowEvent(d_, win_, mask, ev); }, limit);
  }
  void drain() {
    XEvent ev;
    XSync(d_, False);
    while (XCheckWindowEvent(d_, win_, ~0L, &ev)) {
    }
  }

 private:
  Display* d_;
  Window win_;
};

// A live client reading the keys typed into one window on a thread of its own: each KeyPress is looked up as
// it comes, after the map changes before it. After its first key it is held up for `stall`, as a busy client
// is. Like any Xlib client it loads the keyboard map at the first key it looks up, and its request for map
// changes reaches the server only at its next flush, after the stall.
class KeyReader {
 public:
  KeyReader(Display* d, Window w, size_t count, std::chrono::milliseconds stall)
      : thread_([this, d, w, count, stall] { read(d, w, count, stall); }) {}
  ~KeyReader() {
    if (thread_.joinable()) thread_.join();
  }
  // The keysyms of the presses, once `count` came or the time ran out.
  std::vector<KeySym> keys() {
    if (thread_.joinable()) thread_.join();
    return keys_;
  }

 private:
  void read(Display* d, Window w, size_t count, std::chrono::milliseconds stall) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (keys_.size() < count && std::chrono::steady_clock::now() < end) {
      if (!XPending(d)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == MappingNotify) XRefreshKeyboardMapping(&ev.xmapping);
      if (ev.type != KeyPress || ev.xkey.window != w) continue;
      keys_.push_back(XLookupKeysym(&ev.xkey, 0));
      if (keys_.size() == 1) std::this_thread::sleep_for(stall);
    }
  }
  std::vector<KeySym> keys_;
  std::thread thread_;
};

}  // namespace host::test
