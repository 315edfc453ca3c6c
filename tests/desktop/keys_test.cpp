/*
 * Checks how key names become Windows virtual-key codes and how such a code is turned into a
 * posted key message. Two lookups share one table but differ in what they accept outside it; the
 * remaining tests cover the extended-key flag and the packing of lParam. Expected values are
 * written as literals, so a change to the table or the bit layout shows up here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "desktop/keys.h"

namespace host::desktop {
namespace {

TEST(KeyCodes, FortySevenNamesWithTheirCodes) {
  const auto& table = keyCodes();
  // The rows below do not name every entry; the size catches one added or lost among the others.
  EXPECT_EQ(table.size(), 47u);
  struct Row {
    const char* name;
    std::uint16_t code;
  } rows[] = {{"enter", 0x0D}, {"esc", 0x1B},   {"tab", 0x09},   {"back", 0x08},       {"del", 0x2E},
              {"left", 0x25},  {"up", 0x26},    {"right", 0x27}, {"down", 0x28},       {"win", 0x5B},
              {"home", 0x24},  {"end", 0x23},   {"pgup", 0x21},  {"pgdn", 0x22},       {"space", 0x20},
              {"f1", 0x70},    {"f12", 0x7B},   {"f7", 0x76},    {"ctrl", 0x11},       {"alt", 0x12},
              {"shift", 0x10}, {";", 0xBA},     {"'", 0xDE},     {"/", 0xBF},          {"capslock", 0x14},
              {"insert", 0x2D}, {"prtsc", 0x2C}, {"scrolllock", 0x91}, {"pause", 0x13}, {"apps", 0x5D},
              {"-", 0xBD},     {"=", 0xBB},     {"[", 0xDB},     {"]", 0xDD},          {",", 0xBC},
              {".", 0xBE},     {"`", 0xC0},     {"\\", 0xDC}};
  for (const Row& r : rows) {
    auto it = table.find(r.name);
    ASSERT_NE(it, table.end()) << r.name;
    EXPECT_EQ(it->second, r.code) << r.name;
  }
}

TEST(KeyCodes, ComboAndSingleKeyNameRulesDiffer) {
  // Both lookups ask the table first, so ";" is 0xBA and not its character code, and both turn a
  // letter into its capital's code. For other single bytes only the combo lookup falls back to the
  // byte value: "~" gives 0x7E. The byte 0xE4 must be read as unsigned, or it would widen to
  // 0xFFE4. Table names are case-sensitive.
  struct Row {
    std::string name;
    std::optional<std::uint16_t> combo, single;
  } rows[] = {
      {"a", 0x41, 0x41},     {"Z", 0x5A, 0x5A},         {"1", 0x31, 0x31},   {"!", 0x21, std::nullopt},
      {"enter", 0x0D, 0x0D}, {"ENTER", std::nullopt, std::nullopt},           {"ab", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},                 {";", 0xBA, 0xBA},   {"~", 0x7E, std::nullopt},
      {"\xE4", 0xE4, std::nullopt},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(comboKeyCode(r.name), r.combo) << r.name;
    EXPECT_EQ(namedKeyCode(r.name), r.single) << r.name;
  }
}

TEST(KeyCodes, ExtendedKeysAreTheNavigationBlockAndWindowsKeys) {
  for (std::uint16_t vk : {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2D, 0x2E, 0x5B, 0x5D})
    EXPECT_TRUE(extendedKey(vk)) << vk;
  // 0x20, 0x29 and 0x2C border the extended ranges and 0x5C lies between two extended codes, so a
  // check that is one too wide fails.
  for (std::uint16_t vk : {0x20, 0x29, 0x2C, 0x0D, 0x5C, 0x5A, 0x11, 0x12, 0x0})
    EXPECT_FALSE(extendedKey(vk)) << vk;
}

TEST(KeyCodes, PostedKeyMessagesAndLParams) {
  // lParam holds a repeat count of 1 in the low word and the scan code from bit 16; a release adds
  // the top two bits: 0x1E gives 0x001E0001, then 0xC01E0001. Code 18, Alt, uses the system key
  // messages 0x104 and 0x105.
  struct Row {
    std::uint16_t vk;
    std::uint32_t scan;
    bool up;
    std::uint32_t message, lParam;
  } rows[] = {
      {0x41, 0x1E, false, 0x100, 0x001E0001}, {0x41, 0x1E, true, 0x101, 0xC01E0001},
      {18, 0x38, false, 0x104, 0x00380001},   {18, 0x38, true, 0x105, 0xC0380001},
      {0x0D, 0, false, 0x100, 1},             {0x0D, 0, true, 0x101, 0xC0000001},
  };
  for (const Row& r : rows) {
    PostedKey k = postedKey(r.vk, r.scan, r.up);
    EXPECT_EQ(k.message, r.message) << r.vk << " " << r.up;
    EXPECT_EQ(k.lParam, r.lParam) << r.vk << " " << r.up;
  }
}

}  // namespace
}  // namespace host::desktop
