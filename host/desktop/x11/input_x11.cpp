#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/task.h"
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

// Keycodes no key of the current map uses, highest first, at most `most`; empty when none is free.
std::vector<KeyCode> spareKeycodes(Display* dpy, size_t most) {
  std::vector<KeyCode> found;
  int lo = 0, hi = 0, per = 0;
  XDisplayKeycodes(dpy, &lo, &hi);
  KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(lo), hi - lo + 1, &per);
  if (!map) return found;
  for (int code = hi; code >= lo && found.size() < most; --code) {
    bool empty = true;
    for (int i = 0; i < per; ++i)
      if (map[(code - lo) * per + i] != NoSymbol) empty = false;
    if (empty) found.push_back(static_cast<KeyCode>(code));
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

  void text(std::u32string_view chars) override {
    // Clients read the map when they look a key up, not as it was at the key. So a run's characters are all
    // bound before its first key (an Xlib client loads the map at the first key it looks up and asks for
    // change notices only at its next flush: a binding made in between never reaches it), and its keycodes
    // are bound again only two runs later, for clients that lag behind.
    for (size_t done = 0; done < chars.size();) {
      // Spare keycodes serve every viewer: whoever types holds them from binding to the run's last key.
      std::unique_lock typing(typingMu_);
      std::vector<KeyCode> keys;
      {
        x11::DisplayLock dpy;
        if (!dpy || !hasXTest(dpy.get())) return;
        if (spares_.empty()) spares_ = spareKeycodes(dpy.get(), kSpareKeycodes);
        if (spares_.empty()) return;
        keys = bindRun(dpy.get(), chars.substr(done));
        XSync(dpy.get(), False);
      }
      for (KeyCode code : keys) {
        // Each key a moment after the change before it, so clients have the new map first.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        x11::DisplayLock dpy;
        if (!dpy) return;
        XTestFakeKeyEvent(dpy.get(), code, True, CurrentTime);
        XTestFakeKeyEvent(dpy.get(), code, False, CurrentTime);
        XSync(dpy.get(), False);
      }
      done += keys.size();
      lastTyped_ = std::chrono::steady_clock::now();
      bound_ = true;
      if (!restorer_ && !startTask("x-spare-keys", [this] { restoreWhenIdle(); })) restorer_ = true;
    }
  }

 private:
  // Empties the spare keycodes once no character has come for a while, so the map is as it was.
  void restoreWhenIdle() {
    std::unique_lock typing(typingMu_);
    while (std::chrono::steady_clock::now() < lastTyped_ + kRestoreAfter)
      idle_.wait_until(typing, lastTyped_ + kRestoreAfter);
    restorer_ = false;
    if (!bound_) return;
    bound_ = false;
    x11::DisplayLock dpy;
    if (!dpy) return;
    KeySym none[2] = {NoSymbol, NoSymbol};
    for (KeyCode code : spares_) XChangeKeyboardMapping(dpy.get(), code, 2, none, 1);
    XSync(dpy.get(), False);
  }

  // Binds the leading characters, at most half the spares' worth of different ones, to spare keycodes in
  // turn; the keycode of each character, in order. Half, so that the next run leaves these bindings alone.
  std::vector<KeyCode> bindRun(Display* dpy, std::u32string_view chars) {
    const size_t most = std::max<size_t>(1, spares_.size() / 2);
    std::vector<std::pair<KeySym, KeyCode>> bound;
    std::vector<KeyCode> keys;
    for (char32_t cp : chars) {
      KeySym sym = x11::charKeysym(cp);
      auto it = std::find_if(bound.begin(), bound.end(), [&](const auto& b) { return b.first == sym; });
      if (it == bound.end()) {
        if (bound.size() == most) break;
        KeyCode code = spares_[next_++ % spares_.size()];
        KeySym syms[2] = {sym, sym};
        XChangeKeyboardMapping(dpy, code, 2, syms, 1);
        it = bound.insert(bound.end(), {sym, code});
      }
      keys.push_back(it->second);
    }
    return keys;
  }

  static constexpr size_t kSpareKeycodes = 16;
  static constexpr std::chrono::seconds kRestoreAfter{2};
  std::mutex typingMu_;
  std::condition_variable idle_;  // never notified: the restorer only waits out the pause
  std::vector<KeyCode> spares_;
  size_t next_ = 0;
  bool bound_ = false;
  bool restorer_ = false;
  std::chrono::steady_clock::time_point lastTyped_;
};

}  // namespace

InputBackend& systemInput() {
  static XTestInput& input = *new XTestInput;  // its restorer task may outlive static destruction
  return input;
}

}  // namespace host::desktop
