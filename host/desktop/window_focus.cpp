/*
 * Brings target windows to the front, routes keys to them and converts positions inside them to
 * positions on the virtual desktop. keyToTarget posts keys to a background window and returns
 * false when the caller should inject them instead. For a press meant for the game it first goes
 * through focusSoon, whose gate limits the attempts per window.
 */
#include "desktop/window_focus.h"

#include <thread>

#include "desktop/keys.h"
#include "desktop/window_ops.h"
#include "game/wow_window.h"

namespace host::desktop {

bool FocusGate::allow(WindowHandle h, Clock::time_point now) {
  std::lock_guard lock(mu_);
  auto it = lastTry_.find(h);
  if (it != lastTry_.end() && now - it->second <= std::chrono::nanoseconds(699'999'999)) return false;
  lastTry_[h] = now;
  return true;
}

DeskPoint mapIntoDesk(const WinRect& rect, const VirtualScreen& desk, double x, double y) {
  if (!rect.ok || desk.w <= 0 || desk.h <= 0) return {x, y};
  double width = double(rect.right) - rect.left, height = double(rect.bottom) - rect.top;
  // With edges 100 and 900, x 0.5 is screen column 500; on a desktop that starts at -1920 and is
  // 3840 wide this gives 2420 / 3840, about 0.63.
  return {(rect.left + x * width - desk.x) / desk.w, (rect.top + y * height - desk.y) / desk.h};
}

DeskPoint mapTarget(std::string_view win, bool focusFirst, double x, double y) {
  WindowHandle h = targetHwnd(win);
  if (!h) return {x, y};
  // Focusing comes before measuring, because activation may restore a minimised window and so
  // change its rectangle.
  if (focusFirst) focusTarget(win);
  return mapIntoDesk(winRect(h), virtualScreen(), x, y);
}

void focusTarget(std::string_view win) {
  WindowHandle h = targetHwnd(win);
  if (!h || foregroundWindow() == h) return;
  activateWindow(h);
}

bool focusSoon(std::string_view win) {
  static FocusGate gate;
  WindowHandle h = targetHwnd(win);
  if (!h) return false;
  // Tested before the gate, so a window already in front uses up no attempt.
  if (foregroundWindow() == h) return true;
  if (!gate.allow(h, FocusGate::Clock::now())) return false;
  focusTarget(win);
  // Activation is asynchronous: give the system a moment before asking.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  return foregroundWindow() == h;
}

bool keyToTarget(std::string_view win, std::string_view name, bool up) {
  WindowHandle h = targetHwnd(win);
  if (!h || foregroundWindow() == h) return false;
  // The game reads real input only: presses go to it in front when it can be brought there.
  if (!up && game::isWowWin(h) && focusSoon(win)) return false;
  auto code = namedKeyCode(name);
  if (!code) return false;
  postKeyToWindow(h, *code, up);
  return true;
}

}  // namespace host::desktop
