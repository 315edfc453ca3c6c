/*
 * Does the arithmetic behind input events: pointer coordinates and steps, wheel clicks and text
 * decoding. Each function depends on its arguments alone. Values that could leave the 32-bit range
 * go through saturateInt32 or 64-bit integers, because plain 32-bit arithmetic could overflow.
 */
#include "desktop/input_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace host::desktop {

std::int32_t saturateInt32(double v) {
  if (std::isnan(v)) return 0;
  // Both limits are exact as doubles, so the comparisons leave only values the cast can hold.
  constexpr double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  if (v <= lo) return std::numeric_limits<std::int32_t>::min();
  if (v >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

// A fraction of 0.5 gives 32767.5, which truncates to 32767.
MouseRecord absoluteMouse(std::uint32_t flags, std::int32_t data, double x, double y) {
  return {flags | kMouseAbsolute | kMouseVirtualDesk, data, saturateInt32(x * 65535), saturateInt32(y * 65535)};
}

std::vector<std::pair<std::int32_t, std::int32_t>> relMoveSteps(double dx, double dy) {
  // A NaN distance moves nowhere; an infinite one saturates like any other huge distance.
  if (std::isnan(dx)) dx = 0;
  if (std::isnan(dy)) dy = 0;
  double longest = std::max(std::fabs(dx), std::fabs(dy));
  // For dx = 20, dy = 0 this is ceil(2.5) = 3. The rounded positions 7, 13, 20 give steps 7, 6, 7;
  // rounding each step alone would give 7, 7, 7 and overshoot by one.
  double wanted = std::ceil(longest * 0.125);
  int n = wanted < 1 ? 1 : wanted > 40 ? 40 : static_cast<int>(wanted);
  std::vector<std::pair<std::int32_t, std::int32_t>> steps;
  steps.reserve(n);
  std::int64_t px = 0, py = 0;
  for (int i = 1; i <= n; ++i) {
    // std::round takes halves away from zero.
    std::int64_t xi = saturateInt32(std::round(dx * i / n)), yi = saturateInt32(std::round(dy * i / n));
    steps.emplace_back(saturateInt32(static_cast<double>(xi - px)), saturateInt32(static_cast<double>(yi - py)));
    px = xi;
    py = yi;
  }
  return steps;
}

std::int32_t absoluteToPixel(std::int32_t c, int size) {
  std::int64_t scaled = static_cast<std::int64_t>(c) * size;
  // Floor division, also for coordinates left of the screen.
  std::int64_t q = scaled / 65536;
  // Division truncates toward zero: c = -1 on 1920 pixels gives -1920 / 65536 = 0, lowered here to
  // -1.
  if (scaled % 65536 != 0 && scaled < 0) --q;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(q, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

WheelClicks wheelClicks(std::int32_t delta) {
  if (delta == 0) return {};
  // Widened before negating, since the lowest 32-bit value has no positive counterpart.
  std::int64_t magnitude = delta < 0 ? -static_cast<std::int64_t>(delta) : delta;
  // A delta of -240 gives button 5 with 2 clicks, and 30 gives button 4 with 1.
  return {delta > 0 ? 4u : 5u, std::max<std::int64_t>(1, magnitude / 120)};
}

std::vector<char32_t> utf8CodePoints(std::string_view text) {
  // Hand-written: the standard library's converters are deprecated and stop at the first bad byte.
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len != 0 && i + len <= text.size();
    for (int k = 1; ok && k < len; ++k) {
      unsigned char c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      // Skips one byte only, so a valid character after a broken sequence is kept: E2 82 41 gives
      // U+FFFD twice, then A.
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::vector<std::uint16_t> utf16Units(char32_t cp) {
  if (cp < 0x10000) return {static_cast<std::uint16_t>(cp)};
  // For U+1F600 this leaves 0xF600, which splits into 0xD83D and 0xDE00.
  cp -= 0x10000;
  return {static_cast<std::uint16_t>(0xD800 + (cp >> 10)), static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF))};
}

}  // namespace host::desktop
