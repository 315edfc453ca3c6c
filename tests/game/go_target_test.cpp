/*
 * Checks that goTargetOn turns coloured pixels near the bottom of a client area into a right click
 * at the target, or returns a message and sends no mouse input. Both tests build the picture with
 * markRow, put it into a new FakeScreen and read the resulting events from an InputRecorder.
 * goTargetOn is handed neither object, so both must exist before it is called.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "desktop/input.h"
#include "fake_screen.h"
#include "game/go_target.h"
#include "input_recorder.h"

namespace host::game {
namespace {

using desktop::ColorRef;
using desktop::colorRef;

constexpr ColorRef kMagenta = colorRef(255, 0, 255);
constexpr desktop::WindowHandle kGame = 7;
const char* const kNoTarget = "沒有目標（先按選目標，或沒裝手機版面插件）";
const char* const kNoPosition = "讀不到目標位置";

// The mark row of a 1000 × 800 client area at (100, 50): position → colour, the rest black.
test::FakeScreen::Picture markRow(const std::map<int, ColorRef>& at) {
  test::FakeScreen::Picture p;
  // Pictures are keyed in screen coordinates: position 12 goes to (112, 846), four lines above the
  // client's lower end at 850.
  for (auto& [x, c] : at) p.pixels[{100 + x, 50 + 800 - 4}] = c;
  return p;
}

// The run overwrites entries of more from 3 to last, so a coordinate pixel must lie beyond last to
// survive.
std::map<int, ColorRef> magentaFrom3To(int last, std::map<int, ColorRef> more = {}) {
  for (int x = 3; x <= last; ++x) more[x] = kMagenta;
  return more;
}

// Without magenta the answer is kNoTarget even when a usable pixel stands at 12; with the mark but
// no usable pixel it is kNoPosition.
TEST(GoTarget, EachCheckHasItsMessage) {
  struct Row {
    const char* what;
    desktop::WindowHandle window;
    bool minimised;
    desktop::ClientArea area;
    std::optional<test::FakeScreen::Picture> screen;
    std::string message;
  } rows[] = {
      {"no window", 0, false, {100, 50, 1000, 800}, markRow({}), "找不到魔獸視窗"},
      {"minimised", kGame, true, {100, 50, 1000, 800}, markRow({}), "魔獸視窗縮到最小了"},
      {"49 high", kGame, false, {100, 50, 1000, 49}, markRow({}), "魔獸視窗太小"},
      {"49 wide", kGame, false, {100, 50, 49, 800}, markRow({}), "魔獸視窗太小"},
      {"no screen", kGame, false, {100, 50, 1000, 800}, std::nullopt, "讀不到畫面"},
      {"no mark", kGame, false, {100, 50, 1000, 800}, markRow({{12, colorRef(128, 0, 130)}}), kNoTarget},
      {"mark not quite magenta", kGame, false, {100, 50, 1000, 800}, markRow({{3, colorRef(200, 0, 255)}}), kNoTarget},
      {"6-39 all magenta", kGame, false, {100, 50, 1000, 800},
       markRow(magentaFrom3To(39, {{42, colorRef(128, 0, 130)}})), kNoPosition},
      {"only B 100 and 160", kGame, false, {100, 50, 1000, 800},
       markRow({{3, kMagenta}, {10, colorRef(128, 9, 100)}, {11, colorRef(128, 9, 160)}}), kNoPosition},
      {"R and G both 0", kGame, false, {100, 50, 1000, 800}, markRow({{3, kMagenta}, {12, colorRef(0, 0, 130)}}),
       kNoPosition},
  };
  for (const Row& r : rows) {
    test::FakeScreen fake;
    fake.isMinimised = r.minimised;
    fake.area = r.area;
    fake.onScreen = r.screen;
    test::InputRecorder input;
    EXPECT_EQ(goTargetOn(r.window), r.message) << r.what;
    EXPECT_TRUE(input.mice.empty()) << r.what;
  }
}

// R / 255 is the share of the client's width, and 0.07 + G / 255, held at 0.97, the share of its
// height. G 102 gives 0.47, so y = 50 + 0.47 * 800 = 426.
TEST(GoTarget, RightClicksTheCoordinatePixelsPoint) {
  struct Row {
    const char* what;
    std::map<int, ColorRef> at;
    double x, y;  // on the screen
  } rows[] = {
      {"R 128 G 0", {{3, kMagenta}, {12, colorRef(128, 0, 130)}}, 100 + 128 / 255.0 * 1000, 106},
      {"G 255 stops at 97 %", {{3, kMagenta}, {12, colorRef(255, 255, 101)}}, 1100, 50 + 0.97 * 800},
      {"B 100 and 160 are skipped", {{3, kMagenta}, {9, colorRef(9, 9, 100)}, {10, colorRef(9, 9, 160)},
                                     {11, colorRef(51, 102, 159)}},
       100 + 200, 50 + (0.07 + 0.4) * 800},
      {"after the magenta run", magentaFrom3To(20, {{24, colorRef(0, 51, 120)}}), 100, 50 + 0.27 * 800},
      {"a candidate behind magenta is not taken",
       magentaFrom3To(8, {{10, colorRef(1, 1, 130)}, {12, colorRef(255, 0, 130)}}), 1100, 106},
  };
  for (const Row& r : rows) {
    test::FakeScreen fake;
    fake.onScreen = markRow(r.at);
    // The desk starts at -1920, so x is shifted before it is scaled: 601.96 becomes 2521.96 / 3840
    // * 65535, about 43041.
    fake.deskArea = {-1920, 0, 3840, 1080};
    test::InputRecorder input;
    EXPECT_EQ(goTargetOn(kGame), "") << r.what;
    // Fatal on a wrong count, because the next lines index three events.
    ASSERT_EQ(input.mice.size(), 3u) << r.what;
    const std::uint32_t absolute = desktop::kMouseAbsolute | desktop::kMouseVirtualDesk;
    EXPECT_EQ(input.mice[0].flags, desktop::kMouseMove | absolute) << r.what;
    EXPECT_EQ(input.mice[1].flags, desktop::kMouseRightDown | desktop::kMouseMove | absolute) << r.what;
    EXPECT_EQ(input.mice[2].flags, desktop::kMouseRightUp | desktop::kMouseMove | absolute) << r.what;
    for (const auto& m : input.mice) {
      EXPECT_NEAR(m.dx, (r.x + 1920) / 3840 * 65535, 1) << r.what;
      EXPECT_NEAR(m.dy, r.y / 1080 * 65535, 1) << r.what;
    }
  }
}

}  // namespace
}  // namespace host::game
