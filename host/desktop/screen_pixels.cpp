#include "desktop/screen_pixels.h"

#include <atomic>

namespace host::desktop {

namespace {
std::atomic<ScreenReader*> replacement{nullptr};
}  // namespace

ScreenReader& screenReader() {
  ScreenReader* r = replacement.load();
  return r ? *r : systemScreenReader();
}

ScreenReader* setScreenReader(ScreenReader* reader) { return replacement.exchange(reader); }

}  // namespace host::desktop
