#pragma once

#include <string>
#include <string_view>

#include "desktop/window_target.h"

namespace host::game {

// Right-clicks the game's current target, read from the add-on's marker pixels in window `target` (a phone's
// window id, possibly empty: then the first game window). Empty text on success, else the user's message.
std::string goTarget(std::string_view target);
// The same for a known game window (0: none).
std::string goTargetOn(desktop::WindowHandle window);

}  // namespace host::game
