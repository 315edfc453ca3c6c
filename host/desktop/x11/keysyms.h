#pragma once

#include <cstdint>

namespace host::desktop::x11 {

// The X keysym of a virtual-key code (Return for 0x0D, Prior for 0x21, a for 0x41 ...); 0 when X has none.
unsigned long vkToKeysym(std::uint16_t vk);

// The keysym that types one Unicode character: Latin-1 keysyms below 0x100, else 0x1000000 + code point.
unsigned long charKeysym(char32_t cp);

}  // namespace host::desktop::x11
