#pragma once

#include <string_view>

#include "desktop/window_target.h"

namespace host::game {

// Whether a program name and window title are the game's: a program whose name starts with "wow" (any case),
// or a title naming the game in Chinese or English.
bool isWowWindow(std::string_view exe, std::string_view title);

// Whether the window belongs to the game.
bool isWowWin(desktop::WindowHandle h);

}  // namespace host::game
