#pragma once

#include <cstddef>
#include <string_view>

namespace host::desktop {

// The clipboard keeps at most this many UTF-16 units of a text.
constexpr std::size_t kClipboardMaxUnits = 0x100000;

// The part of a UTF-8 clipboard text that is kept: up to the first zero character, and no more UTF-16 units
// than maxUnits (a character is never split).
std::string_view clipboardCut(std::string_view utf8, std::size_t maxUnits = kClipboardMaxUnits);

}  // namespace host::desktop
