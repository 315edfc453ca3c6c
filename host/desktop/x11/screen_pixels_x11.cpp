// Pixels on X: the root window's image for the screen, and for a window's own rendering the off-screen pixmap
// the Composite extension keeps for a redirected window (it holds covered parts too).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <bit>
#include <set>

#include "desktop/screen_pixels.h"
#include "desktop/window_ops.h"
#include "desktop/x11/x_display.h"

namespace host::desktop {

namespace {

bool plausible(WindowHandle h) { return h != 0 && h <= x11::kMaxXid; }

std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  unsigned long v = (pixel & mask) >> std::countr_zero(mask);
  int bits = std::popcount(mask);
  return static_cast<std::uint8_t>(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
}

// How a pixel value holds its channels.
struct ChannelMasks {
  unsigned long red = 0, green = 0, blue = 0;
};

// One pixel of a drawable as a colour value; kNoPixel when it lies outside or the drawable is gone. A window's
// image says how its channels lie; a pixmap's does not, so the caller gives its window's.
ColorRef readPixel(Display* d, Drawable drawable, int x, int y, const ChannelMasks* masks = nullptr) {
  if (x < 0 || y < 0) return kNoPixel;
  x11::ErrorTrap trap(d);
  XImage* image = XGetImage(d, drawable, x, y, 1, 1, AllPlanes, ZPixmap);
  bool failed = trap.failed();
  if (!image) return kNoPixel;
  unsigned long p = XGetPixel(image, 0, 0);
  ChannelMasks m = masks ? *masks : ChannelMasks{image->red_mask, image->green_mask, image->blue_mask};
  ColorRef c = colorRef(channel(p, m.red), channel(p, m.green), channel(p, m.blue));
  XDestroyImage(image);
  return failed ? kNoPixel : c;
}

// A run of pixels of one row in one request; pixel by pixel where the run leaves the drawable, so each value is
// what readPixel gives.
std::vector<ColorRef> readRow(Display* d, Drawable drawable, int x0, int y, int n, const ChannelMasks* masks = nullptr) {
  std::vector<ColorRef> out;
  if (n <= 0) return out;
  XImage* image = nullptr;
  if (x0 >= 0 && y >= 0) {
    x11::ErrorTrap trap(d);
    image = XGetImage(d, drawable, x0, y, static_cast<unsigned>(n), 1, AllPlanes, ZPixmap);
    if (trap.failed() && image) {
      XDestroyImage(image);
      image = nullptr;
    }
  }
  if (!image) {
    for (int i = 0; i < n; ++i) out.push_back(readPixel(d, drawable, x0 + i, y, masks));
    return out;
  }
  ChannelMasks m = masks ? *masks : ChannelMasks{image->red_mask, image->green_mask, image->blue_mask};
  for (int i = 0; i < n; ++i) {
    unsigned long p = XGetPixel(image, i, 0);
    out.push_back(colorRef(channel(p, m.red), channel(p, m.green), channel(p, m.blue)));
  }
  XDestroyImage(image);
  return out;
}

class ScreenSource final : public PixelSource {
 public:
  ColorRef pixel(int x, int y) override {
    x11::DisplayLock dpy;
    if (!dpy) return kNoPixel;
    return readPixel(dpy.get(), DefaultRootWindow(dpy.get()), x, y);
  }
  std::vector<ColorRef> row(int x0, int y, int n) override {
    x11::DisplayLock dpy;
    if (!dpy) return std::vector<ColorRef>(static_cast<size_t>(std::max(n, 0)), kNoPixel);
    return readRow(dpy.get(), DefaultRootWindow(dpy.get()), x0, y, n);
  }
};

// The window's current pixmap, freed with the object (the window keeps its own).
class RenderedSource final : public PixelSource {
 public:
  RenderedSource(Pixmap pixmap, ChannelMasks masks) : pixmap_(pixmap), masks_(masks) {}
  ~RenderedSource() override {
    x11::DisplayLock dpy;
    if (!dpy) return;
    x11::ErrorTrap trap(dpy.get());
    XFreePixmap(dpy.get(), pixmap_);
    (void)trap.failed();
  }
  ColorRef pixel(int x, int y) override {
    x11::DisplayLock dpy;
    if (!dpy) return kNoPixel;
    return readPixel(dpy.get(), pixmap_, x, y, &masks_);
  }
  std::vector<ColorRef> row(int x0, int y, int n) override {
    x11::DisplayLock dpy;
    if (!dpy) return std::vector<ColorRef>(static_cast<size_t>(std::max(n, 0)), kNoPixel);
    return readRow(dpy.get(), pixmap_, x0, y, n, &masks_);
  }

 private:
  Pixmap pixmap_;
  ChannelMasks masks_;
};

// The window's current off-screen pixmap, redirecting the window first when asked; 0 when the server refuses.
Pixmap namePixmap(Display* d, Window h, bool redirect) {
  x11::ErrorTrap trap(d);
  if (redirect) XCompositeRedirectWindow(d, h, CompositeRedirectAutomatic);
  Pixmap pixmap = XCompositeNameWindowPixmap(d, h);
  if (!trap.failed()) return pixmap;
  if (pixmap) XFreePixmap(d, pixmap);
  (void)trap.failed();
  return 0;
}

class X11ScreenReader final : public ScreenReader {
 public:
  bool minimised(WindowHandle h) override {
    if (!plausible(h)) return false;
    if (windowMinimised(h)) return true;  // iconic, as a window manager marks it
    x11::DisplayLock dpy;
    if (!dpy) return false;
    Display* d = dpy.get();
    XWindowAttributes attrs{};
    x11::ErrorTrap trap(d);
    return XGetWindowAttributes(d, h, &attrs) && !trap.failed() && attrs.map_state != IsViewable;
  }

  ClientArea clientArea(WindowHandle h) override {
    if (!plausible(h)) return {};
    x11::DisplayLock dpy;
    if (!dpy) return {};
    Display* d = dpy.get();
    x11::ErrorTrap trap(d);
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(d, h, &attrs) || trap.failed()) return {};
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d, h, attrs.root, 0, 0, &x, &y, &child) || trap.failed()) return {};
    return {x, y, attrs.width, attrs.height};
  }

  std::unique_ptr<PixelSource> rendering(WindowHandle h, int, int) override {
    if (!plausible(h)) return nullptr;
    x11::DisplayLock dpy;
    if (!dpy) return nullptr;
    Display* d = dpy.get();
    int event = 0, error = 0;
    if (!XCompositeQueryExtension(d, &event, &error)) return nullptr;
    x11::ErrorTrap trap(d);
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(d, h, &attrs) || trap.failed() || !attrs.visual) return nullptr;
    ChannelMasks masks{attrs.visual->red_mask, attrs.visual->green_mask, attrs.visual->blue_mask};
    // Redirected once and left so: the pixmap then keeps what the window drew while it was covered. The
    // server drops the redirection with the window.
    bool fresh = redirected_.insert(h).second;
    Pixmap pixmap = namePixmap(d, h, fresh);
    // The server hands a closed window's id to a later one (a restarted game may get its old id), which was
    // never redirected.
    if (!pixmap && !fresh) pixmap = namePixmap(d, h, true);
    if (!pixmap) {
      redirected_.erase(h);  // gone, or not mapped
      return nullptr;
    }
    return std::make_unique<RenderedSource>(pixmap, masks);
  }

  std::unique_ptr<PixelSource> screen() override {
    x11::DisplayLock dpy;
    if (!dpy) return nullptr;
    return std::make_unique<ScreenSource>();
  }

  PointWindow windowAt(int x, int y) override {
    x11::DisplayLock dpy;
    if (!dpy) return {};
    Display* d = dpy.get();
    Window root = DefaultRootWindow(d);
    x11::ErrorTrap trap(d);
    // The topmost mapped child of the root holding the point, then down to the deepest window there (under a
    // window manager the top-level one is the manager's frame).
    PointWindow hit;
    Window from = root, child = 0;
    int cx = 0, cy = 0;
    for (int depth = 0; depth < 64; ++depth) {
      if (!XTranslateCoordinates(d, root, from, x, y, &cx, &cy, &child) || trap.failed() || child == 0) break;
      if (from == root) hit.root = child;
      hit.window = child;
      from = child;
    }
    return hit;
  }

  VirtualScreen desk() override { return virtualScreen(); }

 private:
  std::set<WindowHandle> redirected_;  // under the display lock
};

}  // namespace

ScreenReader& systemScreenReader() {
  static X11ScreenReader reader;
  return reader;
}

}  // namespace host::desktop
