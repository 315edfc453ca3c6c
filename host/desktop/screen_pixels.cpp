/*
 * Hands out the reader of windows and pixels: the system's, or a replacement held as a plain
 * pointer that is not owned here.
 */
#include "desktop/screen_pixels.h"

#include <atomic>

namespace host::desktop {

namespace {
std::atomic<ScreenReader*> replacement{nullptr};
}  // namespace

std::vector<ColorRef> PixelSource::row(int x0, int y, int n) {
  std::vector<ColorRef> out;
  for (int i = 0; i < n; ++i) out.push_back(pixel(x0 + i, y));
  return out;
}

ScreenReader& screenReader() {
  // Loaded once, so the null test and the dereference see the same pointer even if another thread
  // swaps it.
  ScreenReader* r = replacement.load();
  return r ? *r : systemScreenReader();
}

ScreenReader* setScreenReader(ScreenReader* reader) { return replacement.exchange(reader); }

}  // namespace host::desktop
