/*
 * Checks window handles and measures windows and the virtual desktop in screen coordinates.
 */
#include <windows.h>
#include <dwmapi.h>

#include "desktop/window_target.h"

namespace host::desktop {

static HWND toHwnd(WindowHandle h) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(h)); }

bool windowAlive(WindowHandle h) { return h != 0 && IsWindow(toHwnd(h)); }

WinRect winRect(WindowHandle h) {
  RECT r{};
  // The extended frame leaves out the invisible resize borders that GetWindowRect counts.
  if (FAILED(DwmGetWindowAttribute(toHwnd(h), DWMWA_EXTENDED_FRAME_BOUNDS, &r, sizeof r)) &&
      !GetWindowRect(toHwnd(h), &r))
    r = RECT{};
  WinRect rect{r.left, r.top, r.right, r.bottom, false};
  // When both calls above fail, the zeroed rectangle makes ok false, as does any empty frame.
  rect.ok = rect.left < rect.right && rect.top < rect.bottom;
  return rect;
}

VirtualScreen virtualScreen() {
  // The origin is negative when a monitor sits left of or above the primary one.
  return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
          GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace host::desktop
