/*
 * Checks the window rules that need no real window: which windows are listed, how the list is
 * written as JSON, where a fitted window goes, and which program counts as the game. The tests are
 * mostly tables of inputs and expected results, so a new case is a new row. The calls that could
 * move a window get ids or aspects that must be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "desktop/window_fit.h"
#include "desktop/windows_list.h"
#include "game/wow_window.h"

namespace host::desktop {
namespace {

TEST(WindowList, WhichWindowsAreListed) {
  // edge is exactly 120 × 80 (130 - 10 by 90 - 10) and still listed, while narrow, at 119 wide,
  // falls one pixel short.
  WinRect big{0, 0, 800, 600, true}, tiny{0, 0, 100, 100, true}, edge{10, 10, 130, 90, true};
  WinRect narrow{0, 0, 119, 600, true}, bad{-32000, -32000, -32000, -32000, false};
  struct Row {
    const char* title;
    WinRect rect;
    // A minimised window is listed whatever its rectangle, as the tiny and bad rows show. The
    // shell's title is matched with its case, so the lower-case one is listed.
    bool minimised, listed;
  } rows[] = {{"Editor", big, false, true},         {"Editor", tiny, false, false}, {"Editor", tiny, true, true},
              {"Editor", edge, false, true},        {"Editor", narrow, false, false}, {"Editor", bad, true, true},
              {"Editor", bad, false, false},        {"", big, false, false},      {"Program Manager", big, false, false},
              {"program manager", big, false, true}};
  for (const Row& r : rows)
    EXPECT_EQ(listableWindow(r.title, r.rect, r.minimised), r.listed) << r.title << " " << r.rect.right;
}

TEST(WindowList, ReplyListsInOrderLeavesOutMinFalseAndEndsWithALineFeed) {
  // An empty list is written as null, not as [].
  EXPECT_EQ(windowsReply({}), "{\"list\":null,\"ok\":true}\n");
  std::string body = windowsReply({{"w12", "A <b> & \xE4\xB8\x96", "app", 640, 480, false},
                                   {"w7", "Min", "", 160, 28, true}});
  EXPECT_EQ(body,
            "{\"list\":[{\"id\":\"w12\",\"title\":\"A \\u003cb\\u003e \\u0026 \xE4\xB8\x96\",\"exe\":\"app\",\"w\":640,"
            "\"h\":480},{\"id\":\"w7\",\"title\":\"Min\",\"exe\":\"\",\"w\":160,\"h\":28,\"min\":true}],\"ok\":true}\n");
}

// For 16:9, 1040 × 16 / 9 is 1848.9, so the width is 1848 and the right edge 35 + 1848 = 1883. For
// 2 on 1280 × 720 the height is 640, leaving 40 above and below; the area starting at 100, 30
// shifts that result by the same amount.
TEST(WindowFit, CentredRectangleOfTheAspect) {
  struct Row {
    WinRect area;
    double aspect;
    bool ok;
    WinRect want;
  } rows[] = {
      {{0, 0, 1920, 1040, true}, 16.0 / 9, true, {35, 0, 1883, 1040, true}},
      {{0, 0, 1920, 1040, true}, 1, true, {440, 0, 1480, 1040, true}},
      {{0, 0, 1280, 720, true}, 2, true, {0, 40, 1280, 680, true}},
      {{0, 0, 1280, 720, true}, 3, true, {0, 146, 1280, 572, true}},
      {{100, 30, 1380, 750, true}, 2, true, {100, 70, 1380, 710, true}},
      {{0, 0, 1920, 1040, true}, 0.9, false, {}},
      {{0, 0, 1920, 1040, true}, 3.5, false, {}},
      {{0, 0, 1920, 1040, true}, std::nan(""), false, {}},
      {{0, 0, 1920, 1040, true}, INFINITY, false, {}},
  };
  for (const Row& r : rows) {
    auto got = fitRect(r.area, r.aspect);
    ASSERT_EQ(got.has_value(), r.ok) << r.aspect;
    // A refused aspect has no rectangle to compare. NaN has its own row because it compares false
    // with both ends of a range.
    if (!got) continue;
    EXPECT_EQ(got->left, r.want.left) << r.aspect;
    EXPECT_EQ(got->top, r.want.top) << r.aspect;
    EXPECT_EQ(got->right, r.want.right) << r.aspect;
    EXPECT_EQ(got->bottom, r.want.bottom) << r.aspect;
  }
  // 1848 × 1040 for 16:9 on that area.
  auto wide = fitRect({0, 0, 1920, 1040, true}, 16.0 / 9);
  EXPECT_EQ(wide->right - wide->left, 1848);
}

TEST(WindowFit, BadTargetsAndAspectsChangeNothing) {
  EXPECT_FALSE(fitWindow("w0", 2));
  EXPECT_FALSE(fitWindow("x12", 2));
  EXPECT_FALSE(restoreWindow("w"));
  EXPECT_FALSE(restoreWindow("w12a"));
  EXPECT_EQ(parseAspect("1.5"), 1.5);
  EXPECT_EQ(parseAspect("+2"), 2);
  // Trailing characters spoil the whole number: the result is 0, not 2.
  EXPECT_EQ(parseAspect("2x"), 0);
  EXPECT_EQ(parseAspect(""), 0);
  EXPECT_EQ(parseAspect("abc"), 0);
}

// The program name is matched from its start without regard to case, with or without .exe, so
// mywow.exe fails. The title must match exactly, case included.
TEST(WowWindow, ProgramNameOrTitle) {
  struct Row {
    const char* exe;
    const char* title;
    bool game;
  } rows[] = {{"Wow.exe", "", true},       {"WOWCLASSIC.EXE", "x", true}, {"wow", "", true},
              {"notepad.exe", "World of Warcraft", true}, {"", "魔獸世界", true},
              {"notepad.exe", "world of warcraft", false}, {"mywow.exe", "Editor", false}, {"", "", false}};
  for (const Row& r : rows) EXPECT_EQ(game::isWowWindow(r.exe, r.title), r.game) << r.exe << " " << r.title;
}

}  // namespace
}  // namespace host::desktop
