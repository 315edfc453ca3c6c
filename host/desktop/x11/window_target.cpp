/*
 * Tells whether a handle still names a window, where that window lies on the root and how large
 * the default screen is. Each function takes the shared display lock itself, so a caller must not
 * hold a DisplayLock already.
 */
#include <X11/Xlib.h>

#include "desktop/window_target.h"
#include "desktop/x11/x_display.h"

namespace host::desktop {

bool windowAlive(WindowHandle h) {
  if (h == 0 || h > x11::kMaxXid) return false;
  x11::DisplayLock dpy;
  if (!dpy) return false;
  x11::ErrorTrap trap(dpy.get());
  XWindowAttributes attrs{};
  Status ok = XGetWindowAttributes(dpy.get(), static_cast<Window>(h), &attrs);
  return !trap.failed() && ok != 0;
}

WinRect winRect(WindowHandle h) {
  WinRect rect;
  if (h == 0 || h > x11::kMaxXid) return rect;
  x11::DisplayLock dpy;
  if (!dpy) return rect;
  x11::ErrorTrap trap(dpy.get());
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(dpy.get(), static_cast<Window>(h), &attrs) || trap.failed()) return rect;
  int x = 0, y = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, which may be a manager's frame. A
  // client at 4,24 in a frame at 100,50 must come out as 104,74.
  if (!XTranslateCoordinates(dpy.get(), static_cast<Window>(h), attrs.root, 0, 0, &x, &y, &child) || trap.failed())
    return rect;
  rect.left = x;
  rect.top = y;
  rect.right = x + attrs.width;
  rect.bottom = y + attrs.height;
  rect.ok = rect.left < rect.right && rect.top < rect.bottom;
  return rect;
}

VirtualScreen virtualScreen() {
  x11::DisplayLock dpy;
  if (!dpy) return {};
  int screen = DefaultScreen(dpy.get());
  return {0, 0, DisplayWidth(dpy.get(), screen), DisplayHeight(dpy.get(), screen)};
}

}  // namespace host::desktop
