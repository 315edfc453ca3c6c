#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "desktop/window_target.h"

namespace host::desktop {

// A colour value as Windows gives it: R in the low byte, G in the middle one, B in the high one.
using ColorRef = std::uint32_t;
// What a pixel that cannot be read gives (Windows' CLR_INVALID).
constexpr ColorRef kNoPixel = 0xFFFFFFFF;

constexpr std::uint8_t redOf(ColorRef c) { return c & 0xFF; }
constexpr std::uint8_t greenOf(ColorRef c) { return (c >> 8) & 0xFF; }
constexpr std::uint8_t blueOf(ColorRef c) { return (c >> 16) & 0xFF; }
constexpr ColorRef colorRef(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return ColorRef{r} | ColorRef{g} << 8 | ColorRef{b} << 16;
}

// Pixels of one picture (the screen, or a window's own rendering), read one at a time.
class PixelSource {
 public:
  virtual ~PixelSource() = default;
  // The colour at x, y of this picture; kNoPixel when it cannot be read (outside it, say).
  virtual ColorRef pixel(int x, int y) = 0;
  // Pixels x0 .. x0 + n - 1 of row y, each as pixel() gives it; in one call where the system has one.
  virtual std::vector<ColorRef> row(int x0, int y, int n);
};

// A window's client area: its size and where its top-left corner is on the screen.
struct ClientArea {
  int x = 0, y = 0, w = 0, h = 0;
};

// A window under a screen point, and the top-level window that holds it.
struct PointWindow {
  WindowHandle window = 0, root = 0;
};

// What the game companion reads of windows and the screen; one backend per system, tables of pixels in tests.
class ScreenReader {
 public:
  virtual ~ScreenReader() = default;
  virtual bool minimised(WindowHandle h) = 0;
  // All zero when the window is gone.
  virtual ClientArea clientArea(WindowHandle h) = 0;
  // The w × h client area as the window draws it, also where other windows cover it; null when the system
  // cannot render it.
  virtual std::unique_ptr<PixelSource> rendering(WindowHandle window, int w, int h) = 0;
  // The screen in screen coordinates; null when it cannot be read.
  virtual std::unique_ptr<PixelSource> screen() = 0;
  // The window shown at a screen point; both 0 when none.
  virtual PointWindow windowAt(int x, int y) = 0;
  virtual VirtualScreen desk() = 0;
};

// The system's reader, or the one a test put in its place.
ScreenReader& screenReader();
// Replaces the reader (tests); null restores the system's. Returns the one it replaced.
ScreenReader* setScreenReader(ScreenReader* reader);

// The system's backend.
ScreenReader& systemScreenReader();

}  // namespace host::desktop
