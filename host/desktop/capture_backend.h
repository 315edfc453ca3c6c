#pragma once

#include <string>

#include "desktop/window_target.h"

namespace host::desktop {

// Brings a minimised window back so that it has a picture to capture (X: nothing, x11grab takes it as is).
void restoreIfMinimised(WindowHandle h);

// The pointer's position on the desktop, the call's own result and the system's text for it.
struct CursorPos {
  int x = 0, y = 0;
  int ok = 0;
  std::string err;
};
CursorPos cursorPos();

}  // namespace host::desktop
