#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace host::desktop {

// Virtual-key codes (the Windows numbering, also used as the X backend's key identity).
constexpr std::uint16_t kVkAlt = 18;

// Key names the phone sends → virtual-key code; 47 entries, built on first use and read-only afterwards.
const std::map<std::string, std::uint16_t, std::less<>>& keyCodes();

// A combo's key: a named key, else any single character (a–z folded to A–Z, anything else its byte value).
std::optional<std::uint16_t> comboKeyCode(std::string_view name);

// A single key press by name: a named key, else one letter (folded to upper case) or digit only.
std::optional<std::uint16_t> namedKeyCode(std::string_view name);

// Keys that need the extended flag: page up/down, end, home, arrows, insert, delete, left Windows, apps.
bool extendedKey(std::uint16_t vk);

// A key message posted to a window: WM_KEYDOWN/UP, or WM_SYSKEYDOWN/UP for Alt, with its lParam
// (repeat count 1; on release the previous-state and transition bits too).
struct PostedKey {
  std::uint32_t message = 0;
  std::uint32_t lParam = 0;
};
PostedKey postedKey(std::uint16_t vk, std::uint32_t scan, bool up);

}  // namespace host::desktop
