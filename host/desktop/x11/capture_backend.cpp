/*
 * Reads the pointer position under the display lock; restoring a minimised window is a no-op in
 * this backend.
 */
#include <X11/Xlib.h>

#include "desktop/capture_backend.h"
#include "desktop/x11/x_display.h"

namespace host::desktop {

void restoreIfMinimised(WindowHandle) {}

CursorPos cursorPos() {
  CursorPos pos;
  x11::DisplayLock dpy;
  if (!dpy) {
    pos.err = "no display";
    return pos;
  }
  Window root = 0, child = 0;
  int winX = 0, winY = 0;
  unsigned int mask = 0;
  // On False the coordinates are relative to another screen's root, so they count only when ok is
  // 1.
  pos.ok = XQueryPointer(dpy.get(), DefaultRootWindow(dpy.get()), &root, &child, &pos.x, &pos.y, &winX, &winY,
                         &mask)
               ? 1
               : 0;
  pos.err = pos.ok ? "Success" : "pointer on another screen";
  return pos;
}

}  // namespace host::desktop
