#include "desktop/window_target.h"

#include <charconv>

namespace host::desktop {

std::optional<WindowHandle> parseWindowId(std::string_view win) {
  if (win.size() < 2 || win[0] != 'w') return std::nullopt;
  std::string_view digits = win.substr(1);
  // from_chars takes no sign, no spaces and no base prefix; it reports overflow.
  WindowHandle value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

WindowHandle targetHwnd(std::string_view win) {
  auto h = parseWindowId(win);
  if (!h || *h == 0 || !windowAlive(*h)) return 0;
  return *h;
}

}  // namespace host::desktop
