#pragma once

#include <string>
#include <string_view>

namespace host::desktop {

// Puts the UTF-8 text on the system clipboard; false when it cannot (a text with a zero character, a busy
// clipboard).
bool setWinClipboard(std::string_view text);

// The clipboard's text, cut at 1,048,576 UTF-16 units; empty when there is none or it cannot be read in 1 s.
std::string getWinClipboard();

}  // namespace host::desktop
