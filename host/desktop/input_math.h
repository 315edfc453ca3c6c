#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace host::desktop {

// Mouse flags (the Windows values, shared by both backends).
constexpr std::uint32_t kMouseMove = 0x0001, kMouseLeftDown = 0x0002, kMouseLeftUp = 0x0004,
                        kMouseRightDown = 0x0008, kMouseRightUp = 0x0010, kMouseWheel = 0x0800,
                        kMouseVirtualDesk = 0x4000, kMouseAbsolute = 0x8000;

// One mouse event: with kMouseAbsolute, dx and dy are 0..65535 over the virtual desktop; else pixels.
struct MouseRecord {
  std::uint32_t flags = 0;
  std::int32_t data = 0;
  std::int32_t dx = 0, dy = 0;
  bool operator==(const MouseRecord&) const = default;
};

// A phone's number as a 32-bit integer: truncated toward zero, saturated at the range's ends, NaN → 0
// (a plain conversion of NaN or 1e12 is undefined behaviour).
std::int32_t saturateInt32(double v);

// The absolute event for fractions x, y of the virtual desktop: coordinates × 65535, unclamped otherwise.
MouseRecord absoluteMouse(std::uint32_t flags, std::int32_t data, double x, double y);

// A relative move split into n = ceil(max(|dx|,|dy|) / 8) steps (1..40); each step is the difference of the
// rounded cumulative positions, so the steps add up to the rounded total.
std::vector<std::pair<std::int32_t, std::int32_t>> relMoveSteps(double dx, double dy);

// X: the pixel of an absolute coordinate (0..65535) on a screen of size pixels: floor(c × size / 65536).
std::int32_t absoluteToPixel(std::int32_t c, int size);

// X: a wheel delta as button 4 (up, d > 0) or 5 and a number of clicks, |d| / 120 but at least one; 0 clicks
// for d = 0.
struct WheelClicks {
  unsigned button = 0;
  std::int64_t clicks = 0;
};
WheelClicks wheelClicks(std::int32_t delta);

// The code points of a UTF-8 text; a byte that starts no valid sequence becomes U+FFFD.
std::vector<char32_t> utf8CodePoints(std::string_view text);

// UTF-16 units of one code point: one, or a surrogate pair beyond the Basic Multilingual Plane.
std::vector<std::uint16_t> utf16Units(char32_t cp);

}  // namespace host::desktop
