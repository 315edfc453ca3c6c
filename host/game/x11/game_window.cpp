/*
 * Finds a window's program through the process id its client published and the /proc link of that
 * process. Failure at either step gives an empty text.
 */
#include "game/game_window.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <string>

#include "desktop/x11/x_display.h"

namespace host {

namespace {

// The process id the window's client announced in _NET_WM_PID; 0 when it announced none.
long windowPid(desktop::WindowHandle h) {
  if (h == 0 || h > desktop::x11::kMaxXid) return 0;
  desktop::x11::DisplayLock dpy;
  if (!dpy) return 0;
  // The window may vanish at any moment, and Xlib's default handler ends the program on such an
  // error; the trap turns it into a result checked after the read.
  desktop::x11::ErrorTrap trap(dpy.get());
  Atom pidAtom = XInternAtom(dpy.get(), "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(dpy.get(), static_cast<Window>(h), pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data && type == XA_CARDINAL && format == 32 && count == 1)
    pid = *reinterpret_cast<long*>(data);  // Xlib hands 32-bit items back as longs
  if (data) XFree(data);
  return trap.failed() ? 0 : pid;
}

}  // namespace

std::string windowImagePath(desktop::WindowHandle h) {
  long pid = windowPid(h);
  if (pid <= 0) return "";
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buf[4096];
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  // readlink neither terminates the text nor reports truncation, so a completely filled buffer is
  // treated as a cut-off path.
  if (n <= 0 || static_cast<size_t>(n) == sizeof buf) return "";
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace host
