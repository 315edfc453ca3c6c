/*
 * Parses an aspect strictly and computes the largest centred rectangle for it, by arithmetic alone
 * without system calls.
 */
#include "desktop/window_fit.h"

#include <charconv>
#include <cmath>

namespace host::desktop {

double parseAspect(std::string_view text) {
  // from_chars does not accept a leading plus sign.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

std::optional<WinRect> fitRect(const WinRect& area, double aspect) {
  // Written so that NaN fails too.
  if (!(aspect >= 1 && aspect <= 3)) return std::nullopt;
  double W = double(area.right) - area.left, H = double(area.bottom) - area.top;
  double width = W, height = W / aspect;
  // In a 1920x1040 area at aspect 1.5, the full width would need a height of 1280, so the height
  // becomes 1040 and the width 1560, starting 180 in from the left.
  if (W / aspect > H) {
    height = H;
    width = aspect * H;
  }
  WinRect r;
  r.left = area.left + static_cast<std::int32_t>(std::trunc((W - width) / 2));
  r.top = area.top + static_cast<std::int32_t>(std::trunc((H - height) / 2));
  r.right = r.left + static_cast<std::int32_t>(std::trunc(width));
  r.bottom = r.top + static_cast<std::int32_t>(std::trunc(height));
  r.ok = r.left < r.right && r.top < r.bottom;
  return r;
}

}  // namespace host::desktop
