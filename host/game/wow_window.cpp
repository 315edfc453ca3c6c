/*
 * Recognises the game by program name, folded to lower case so "Wow.exe" matches, or failing that
 * by its window title.
 */
#include "game/wow_window.h"

#include "base/strings.h"
#include "desktop/window_ops.h"

namespace host::game {

bool isWowWindow(std::string_view exe, std::string_view title) {
  return startsWith(toLower(exe), "wow") || contains(title, "魔獸世界") || contains(title, "World of Warcraft");
}

bool isWowWin(desktop::WindowHandle h) { return isWowWindow(desktop::winExe(h), desktop::winTitle(h)); }

}  // namespace host::game
