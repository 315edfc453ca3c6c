#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/window_target.h"

namespace host::desktop {

// The system's window functions the targeting code needs; one backend per system.

// A top-level window as the system lists it, with what decides whether a user could pick it.
struct TopWindow {
  WindowHandle handle = 0;
  bool visible = false;  // shown, or minimised by the window manager
  bool tool = false;     // a tool window, a menu, or one kept off the task bar
  bool cloaked = false;  // hidden by the compositor (another virtual desktop, a suspended app)
};

// Every top-level window in the system's order.
std::vector<TopWindow> topLevelWindows();
// The window's title as UTF-8, or empty text.
std::string winTitle(WindowHandle h);
// The base name of the owning process's program, or empty text.
std::string winExe(WindowHandle h);
bool windowMinimised(WindowHandle h);
// The window that gets the keyboard now, or 0.
WindowHandle foregroundWindow();
// Brings a live window to the front and gives it the keyboard (restoring it when minimised).
void activateWindow(WindowHandle h);
// Posts one key event to the window without activating it.
void postKeyToWindow(WindowHandle h, std::uint16_t vk, bool up);
// Shows a minimised window again.
void unminimiseWindow(WindowHandle h);
// The rectangle setWinRect takes (the whole window, borders included).
WinRect windowPlacement(WindowHandle h);
// The primary monitor's area outside task bars and docks.
WinRect workArea();
void setWinRect(WindowHandle h, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
// Makes every rectangle of this process physical pixels (per-monitor DPI awareness).
void makeDpiAware();

}  // namespace host::desktop
