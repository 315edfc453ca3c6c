/*
 * Turns the target position that the add-on paints near the window's bottom edge into one
 * right-button press and release at that spot. The window is checked and brought to the front
 * first, because the pixels come from the visible screen. Each early exit returns the text shown
 * to the user.
 */
#include "game/go_target.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "desktop/input.h"
#include "desktop/screen_pixels.h"
#include "desktop/window_focus.h"
#include "game/wow_state.h"
#include "game/wow_strip.h"

namespace host::game {

using namespace std::chrono_literals;
using desktop::ColorRef;

std::string goTargetOn(desktop::WindowHandle window) {
  desktop::ScreenReader& screen = desktop::screenReader();
  if (!window) return "找不到魔獸視窗";
  if (screen.minimised(window)) return "魔獸視窗縮到最小了";
  desktop::ClientArea a = screen.clientArea(window);
  if (a.w < 50 || a.h < 50) return "魔獸視窗太小";
  desktop::focusTarget(fmt::format("w{}", window));
  std::this_thread::sleep_for(80ms);  // the game draws its frame in front before the mark is read
  auto pixels = screen.screen();
  if (!pixels) return "讀不到畫面";
  // The add-on's mark row; its positions do not scale with the window.
  int y = a.y + a.h - 4;
  if (!isMagenta(pixels->pixel(a.x + 3, y))) return "沒有目標（先按選目標，或沒裝手機版面插件）";
  std::optional<ColorRef> coord;
  // Looks for the first column past the magenta run, then samples three columns further on; a blue
  // value of 101 to 159 marks a real coordinate cell.
  for (int i = 6; i <= 39 && !coord; ++i) {
    if (isMagenta(pixels->pixel(a.x + i, y))) continue;
    ColorRef c = pixels->pixel(a.x + i + 3, y);
    if (desktop::blueOf(c) >= 101 && desktop::blueOf(c) <= 159) coord = c;
  }
  if (!coord || (desktop::redOf(*coord) == 0 && desktop::greenOf(*coord) == 0)) return "讀不到目標位置";
  // Red and green are fractions of the client area: red 51 in a 1000-pixel-wide window gives 200
  // pixels from its left edge.
  double x = a.x + desktop::redOf(*coord) / 255.0 * a.w;
  // Green 128 gives about 0.57 of the height; green 255 would give 1.07 and is held at 0.97,
  // inside the window.
  double ty = a.y + std::min(0.97, 0.07 + desktop::greenOf(*coord) / 255.0) * a.h;
  desktop::VirtualScreen v = screen.desk();
  // The input call takes fractions of the whole virtual desktop, whose origin need not be 0.
  double nx = (x - v.x) / v.w, ny = (ty - v.y) / v.h;
  desktop::inButton(true, true, nx, ny);
  std::this_thread::sleep_for(60ms);
  desktop::inButton(true, false, nx, ny);
  return "";
}

std::string goTarget(std::string_view target) { return goTargetOn(wowHwnd(target)); }

}  // namespace host::game
