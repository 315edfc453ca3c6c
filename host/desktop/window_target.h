#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host::desktop {

// A top-level window of the desktop: an HWND on Windows, an X window id on Linux; 0 is none.
using WindowHandle = std::uint64_t;

// The number of a window id: "w" followed by an unsigned 64-bit decimal number, nothing else.
std::optional<WindowHandle> parseWindowId(std::string_view win);

// The live window a window id names, or 0 when the id is malformed or the window is gone.
WindowHandle targetHwnd(std::string_view win);

// A window's visible frame in screen pixels; ok when it has a positive width and height.
struct WinRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool ok = false;
};
WinRect winRect(WindowHandle h);

// The desktop spanning every monitor, in screen pixels (X: the root window at 0,0).
struct VirtualScreen {
  int x = 0, y = 0, w = 0, h = 0;
};
VirtualScreen virtualScreen();

// Backend: whether the handle names a live window.
bool windowAlive(WindowHandle h);

}  // namespace host::desktop
