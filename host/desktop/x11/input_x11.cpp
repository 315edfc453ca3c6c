#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "desktop/input.h"
#include "desktop/x11/keysyms.h"
#include "desktop/x11/x_display.h"

namespace host::desktop {

namespace {

// A phone's wheel delta is unchecked: more clicks than this in one event only floods the server.
constexpr std::int64_t kMaxWheelClicks = 100;

bool hasXTest(Display* dpy) {
  int event = 0, error = 0, major = 0, minor = 0;
  return XTestQueryExtension(dpy, &event, &error, &major, &minor);
}

void clickButton(Display* dpy, unsigned button, bool down) { XTestFakeButtonEvent(dpy, button, down, CurrentTime); }

// The keycode no key of the current map uses, taken over for one character at a time; 0 when none is free.
KeyCode spareKeycode(Display* dpy) {
  int lo = 0, hi = 0, per = 0;
  XDisplayKeycodes(dpy, &lo, &hi);
  KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(lo), hi - lo + 1, &per);
  if (!map) return 0;
  KeyCode found = 0;
  for (int code = hi; code >= lo && !found; --code) {
    bool empty = true;
    for (int i = 0; i < per; ++i)
      if (map[(code - lo) * per + i] != NoSymbol) empty = false;
    if (empty) found = static_cast<KeyCode>(code);
  }
  XFree(map);
  return found;
}

class XTestInput final : public InputBackend {
 public:
  Error mouse(const MouseRecord& m) override {
    x11::DisplayLock dpy;
    if (!dpy) return Error("no X display");
    if (!hasXTest(dpy.get())) return Error("the X server has no XTEST extension");
    x11::ErrorTrap trap(dpy.get());
    Display* d = dpy.get();
    if (m.flags & kMouseMove) {
      if (m.flags & kMouseAbsolute) {
        int screen = DefaultScreen(d);
        XTestFakeMotionEvent(d, screen, absoluteToPixel(m.dx, DisplayWidth(d, screen)),
                             absoluteToPixel(m.dy, DisplayHeight(d, screen)), CurrentTime);
      } else {
        XTestFakeRelativeMotionEvent(d, m.dx, m.dy, CurrentTime);
      }
    }
    if (m.flags & kMouseLeftDown) clickButton(d, 1, true);
    if (m.flags & kMouseLeftUp) clickButton(d, 1, false);
    if (m.flags & kMouseRightDown) clickButton(d, 3, true);
    if (m.flags & kMouseRightUp) clickButton(d, 3, false);
    if (m.flags & kMouseWheel) {
      WheelClicks w = wheelClicks(m.data);
      for (std::int64_t i = 0; i < std::min(w.clicks, kMaxWheelClicks); ++i) {
        clickButton(d, w.button, true);
        clickButton(d, w.button, false);
      }
    }
    if (trap.failed()) return Error("the X server refused the event");
    return {};
  }

  void key(std::uint16_t vk, bool up) override {
    unsigned long sym = x11::vkToKeysym(vk);
    if (!sym) return;
    x11::DisplayLock dpy;
    if (!dpy || !hasXTest(dpy.get())) return;
    KeyCode code = XKeysymToKeycode(dpy.get(), sym);
    if (!code) return;
    XTestFakeKeyEvent(dpy.get(), code, !up, CurrentTime);
    XFlush(dpy.get());
  }

  void character(char32_t cp) override {
    // One spare keycode serves every viewer: whoever types holds it from binding to restoring.
    std::lock_guard typing(typingMu_);
    KeySym sym = x11::charKeysym(cp);
    {
      x11::DisplayLock dpy;
      if (!dpy || !hasXTest(dpy.get())) return;
      if (!spare_) spare_ = spareKeycode(dpy.get());
      if (!spare_) return;
      KeySym syms[2] = {sym, sym};
      XChangeKeyboardMapping(dpy.get(), spare_, 2, syms, 1);
      XSync(dpy.get(), False);
    }
    // Clients look the keysym up when they handle the key, after the map change reached them: give them
    // time before the key and again before the map changes back.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
      x11::DisplayLock dpy;
      if (!dpy) return;
      XTestFakeKeyEvent(dpy.get(), spare_, True, CurrentTime);
      XTestFakeKeyEvent(dpy.get(), spare_, False, CurrentTime);
      XSync(dpy.get(), False);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    x11::DisplayLock dpy;
    if (!dpy) return;
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(dpy.get(), spare_, 2, none, 1);
    XSync(dpy.get(), False);
  }

 private:
  std::mutex typingMu_;
  KeyCode spare_ = 0;
};

}  // namespace

InputBackend& systemInput() {
  static XTestInput input;
  return input;
}

}  // namespace host::desktop
