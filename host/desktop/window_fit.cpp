/*
 * Fits a desktop window to a phone's aspect and puts it back on request. handleWinFit chooses
 * between fitWindow and restoreWindow, which share savedRects: the first fit stores a window's
 * rectangle, later fits leave that entry alone, and a restore takes it out. The lock covers only
 * the map, not the calls that move windows.
 */
#include "desktop/window_fit.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "desktop/desk_session.h"
#include "desktop/window_ops.h"
#include "relay/phones.h"

namespace host::desktop {

namespace {
std::mutex savedRectsMu;
std::map<WindowHandle, WinRect> savedRects;

}  // namespace

bool fitWindow(std::string_view win, double aspect) {
  WindowHandle h = targetHwnd(win);
  if (!h || !(aspect >= 1 && aspect <= 3)) return false;
  // Done before the rectangle is read, since a minimised window reports a parked position off the
  // screen.
  if (windowMinimised(h)) unminimiseWindow(h);
  auto fitted = fitRect(workArea(), aspect);
  if (!fitted) return false;
  WinRect before = windowPlacement(h);
  {
    std::lock_guard lock(savedRectsMu);
    savedRects.try_emplace(h, before);
  }
  setWinRect(h, fitted->left, fitted->top, fitted->right, fitted->bottom);
  return true;
}

bool restoreWindow(std::string_view win) {
  WindowHandle h = targetHwnd(win);
  std::optional<WinRect> saved;
  {
    std::lock_guard lock(savedRectsMu);
    if (auto it = savedRects.find(h); it != savedRects.end()) {
      saved = it->second;
      savedRects.erase(it);
    }
  }
  if (!h || !saved) return false;
  setWinRect(h, saved->left, saved->top, saved->right, saved->bottom);
  return true;
}

void handleWinFit(net::Response& w, net::Request& r) {
  if (viewOnly(r.query("k"))) {
    net::replyJson(w, R"({"ok":false,"msg":"只能看"})");
    return;
  }
  std::string win = r.query("win");
  bool ok = false;
  // Any non-empty value restores, and the aspect is then ignored.
  if (!r.query("restore").empty()) {
    ok = restoreWindow(win);
  } else {
    // A missing or malformed aspect parses to 0, which fitWindow rejects.
    ok = fitWindow(win, parseAspect(r.query("aspect")));
  }
  if (ok) {
    // Let the window settle at its new size before its capture starts again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    restartTarget(win);
  }
  net::replyJson(w, ok ? "{\"ok\":true}\n" : "{\"ok\":false}\n");
}

}  // namespace host::desktop
