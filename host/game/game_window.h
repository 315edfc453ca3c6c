#pragma once

#include <string>

#include "desktop/window_target.h"

namespace host {

// The full path of the program file whose process owns window h (the game's folder is its folder); empty
// when the window is gone or the process cannot be asked.
std::string windowImagePath(desktop::WindowHandle h);

}  // namespace host
