/*
 * Maps key names to virtual-key codes and builds the message form of a key event. Both name
 * lookups try the shared table first and then a single character, but differ in which characters
 * they accept. A name without a code gives an empty result, so the caller can skip it.
 */
#include "desktop/keys.h"

namespace host::desktop {

const std::map<std::string, std::uint16_t, std::less<>>& keyCodes() {
  // Never freed, so the returned reference stays valid even while other statics are destroyed at
  // exit.
  static const auto* table = [] {
    auto* t = new std::map<std::string, std::uint16_t, std::less<>>{
        {"enter", 0x0D}, {"esc", 0x1B},   {"tab", 0x09},      {"back", 0x08},       {"del", 0x2E},
        {"left", 0x25},  {"up", 0x26},    {"right", 0x27},    {"down", 0x28},       {"win", 0x5B},
        {"home", 0x24},  {"end", 0x23},   {"pgup", 0x21},     {"pgdn", 0x22},       {"space", 0x20},
        {"ctrl", 0x11},  {"alt", 0x12},   {"shift", 0x10},    {"capslock", 0x14},   {"insert", 0x2D},
        {"prtsc", 0x2C}, {"pause", 0x13}, {"scrolllock", 0x91}, {"apps", 0x5D},     {"-", 0xBD},
        {"=", 0xBB},     {"[", 0xDB},     {"]", 0xDD},        {";", 0xBA},          {"'", 0xDE},
        {",", 0xBC},     {".", 0xBE},     {"/", 0xBF},        {"`", 0xC0},          {"\\", 0xDC},
    };
    // Gives f1 = 0x70 up to f12 = 0x7B.
    for (int i = 1; i <= 12; ++i) t->emplace("f" + std::to_string(i), static_cast<std::uint16_t>(0x6F + i));
    return t;
  }();
  return *table;
}

// Matching is case-sensitive, so "enter" is found and "Enter" is not.
static std::optional<std::uint16_t> tableCode(std::string_view name) {
  const auto& table = keyCodes();
  if (auto it = table.find(name); it != table.end()) return it->second;
  return std::nullopt;
}

static char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::optional<std::uint16_t> comboKeyCode(std::string_view name) {
  if (auto code = tableCode(name)) return code;
  if (name.size() != 1) return std::nullopt;
  // The step through unsigned char prevents sign extension: byte 0xE9 stays 0x00E9.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(upperAscii(name[0])));
}

std::optional<std::uint16_t> namedKeyCode(std::string_view name) {
  if (auto code = tableCode(name)) return code;
  if (name.size() != 1) return std::nullopt;
  char c = upperAscii(name[0]);
  // Stricter than comboKeyCode: "*" is refused here but gives 0x2A there.
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<std::uint16_t>(c);
  return std::nullopt;
}

bool extendedKey(std::uint16_t vk) { return (vk >= 0x21 && vk <= 0x28) || vk == 0x2D || vk == 0x2E || vk == 0x5B || vk == 0x5D; }

PostedKey postedKey(std::uint16_t vk, std::uint32_t scan, bool up) {
  constexpr std::uint32_t kKeyDown = 0x100, kKeyUp = 0x101, kSysKeyDown = 0x104, kSysKeyUp = 0x105;
  PostedKey k;
  if (vk == kVkAlt) k.message = up ? kSysKeyUp : kSysKeyDown;
  else k.message = up ? kKeyUp : kKeyDown;
  // The scan code starts at bit 16: 0x1C gives 0x001C0001 on press and 0xC01C0001 on release.
  k.lParam = (up ? 0xC0000001u : 1u) + scan * 65536u;
  return k;
}

}  // namespace host::desktop
