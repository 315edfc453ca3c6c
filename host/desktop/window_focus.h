#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string_view>

#include "desktop/window_target.h"

namespace host::desktop {

// At most one foreground attempt per window every 0.7 s, so a burst of typing does not fight the user.
class FocusGate {
 public:
  using Clock = std::chrono::steady_clock;
  // True (and the attempt recorded) when the window may be tried now.
  bool allow(WindowHandle h, Clock::time_point now);

 private:
  std::mutex mu_;
  std::map<WindowHandle, Clock::time_point> lastTry_;
};

// Fractions x, y of a window as fractions of the virtual desktop (unchanged with no live window); with
// focusFirst the window is brought to the front first.
struct DeskPoint {
  double x = 0, y = 0;
};
DeskPoint mapTarget(std::string_view win, bool focusFirst, double x, double y);
// The same for a known window rectangle and virtual desktop.
DeskPoint mapIntoDesk(const WinRect& rect, const VirtualScreen& desk, double x, double y);

// Brings the target window to the front unless it is there already.
void focusTarget(std::string_view win);
// Whether the target is in front, trying once (and waiting 30 ms) when the last try is 0.7 s old.
bool focusSoon(std::string_view win);
// Posts a key to a background target window; false when the caller should inject it instead (no target,
// the target is in front, an unknown key, or a game window that could be brought to the front for a press).
bool keyToTarget(std::string_view win, std::string_view name, bool up);

}  // namespace host::desktop
