/*
 * Calls the desktop input functions and compares the key, character and mouse events they produce
 * with exact expected lists, and checks the arithmetic beneath them: coordinate scaling, splitting
 * of relative moves, wheel clicks and text decoding. The input functions take no target, so a
 * Recorder has to exist before the call whose events it collects; table rows make a fresh one each
 * time, so events do not pile up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "desktop/input.h"
#include "input_recorder.h"

namespace host::desktop {
namespace {

using Recorder = test::InputRecorder;

TEST(Input, CombosPressInOrderReleaseInReverseAndSkipUnknownNames) {
  // A negative number is a release. With "bogus" skipped, ctrl and v still nest properly: 0x11,
  // 0x56, -0x56, -0x11.
  struct Row {
    std::vector<std::string> names;
    std::vector<int> keys;
  } rows[] = {
      {{"ctrl", "shift", "esc"}, {0x11, 0x10, 0x1B, -0x1B, -0x10, -0x11}},
      {{"ctrl", "a"}, {0x11, 0x41, -0x41, -0x11}},
      {{"ctrl", "bogus", "v"}, {0x11, 0x56, -0x56, -0x11}},
      {{"!"}, {0x21, -0x21}},
      {{"nothing", "known"}, {}},
  };
  for (const Row& r : rows) {
    Recorder rec;
    sendCombo(r.names);
    EXPECT_EQ(rec.keys, r.keys) << r.names.size();
  }
}

// The second argument is true for a release, hence -0x51 for "q". "!" gives nothing here, though a
// combo accepts it.
TEST(Input, KeysByNameAcceptOnlyTableLettersAndDigits) {
  Recorder rec;
  inKey("1", false);
  inKey("q", true);
  inKey("!", false);
  inKey("bogus", false);
  inKey("f5", false);
  EXPECT_EQ(rec.keys, (std::vector<int>{0x31, -0x51, 0x74}));
}

TEST(Input, TextIsTypedCodePointByCodePoint) {
  Recorder rec;
  // The input mixes sequences of one to four bytes; each must arrive as one character, the emoji
  // too, not as bytes or surrogate halves.
  sendText("h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C\xF0\x9F\x98\x80");
  EXPECT_EQ(rec.chars, U"h\u00E9llo \u4E16\u754C\U0001F600");
}

TEST(Input, MouseCoordinatesScaleToTheVirtualDeskAndSaturate) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // Fractions are multiplied by 65535 and cut towards zero: 0.5 gives 32767.5, so 32767, and -0.5
  // gives -32767. Values outside 0 to 1 are not clamped (2 gives 131070) but stop at the 32-bit
  // limits, and NaN becomes 0.
  struct Row {
    double x, y;
    std::int32_t dx, dy;
  } rows[] = {{1, 1, 65535, 65535},   {0.5, 0.5, 32767, 32767},         {0, 0, 0, 0},
              {-0.5, 2, -32767, 131070}, {nan, 0.25, 0, 16383},          {1e12, -1e12, INT32_MAX, INT32_MIN},
              {inf, -inf, INT32_MAX, INT32_MIN}};
  for (const Row& r : rows) {
    Recorder rec;
    sendMouse(kMouseMove, 7, r.x, r.y);
    ASSERT_EQ(rec.mice.size(), 1u);
    EXPECT_EQ(rec.mice[0], (MouseRecord{kMouseMove | 0xC000, 7, r.dx, r.dy})) << r.x << "," << r.y;
  }
}

TEST(Input, ButtonPressMovesFirstReleaseDoesNot) {
  Recorder rec;
  inButton(false, true, 0.5, 1);
  inButton(true, false, 0, 0);
  // Two events for the press, a move and then the button at the same place, and one for the
  // release.
  ASSERT_EQ(rec.mice.size(), 3u);
  EXPECT_EQ(rec.mice[0].flags, kMouseMove | 0xC000u);
  EXPECT_EQ(rec.mice[1].flags, kMouseLeftDown | kMouseMove | 0xC000u);
  EXPECT_EQ(rec.mice[1].dy, 65535);
  EXPECT_EQ(rec.mice[2].flags, kMouseRightUp | kMouseMove | 0xC000u);
  // Holding the right button sends no move flag and zero coordinates, so the pointer stays where
  // it is.
  inRightHold(true);
  EXPECT_EQ(rec.mice.back(), (MouseRecord{kMouseRightDown, 0, 0, 0}));
}

TEST(Input, RelativeMovesGoInStepsThatAddUp) {
  // The longer axis sets the number of steps, one per 8 pixels rounded up and kept within 1 to 40:
  // 100 / 8 = 12.5 gives 13, 8.01 gives 2, 1000 stops at 40. Halves round away from zero, and NaN
  // counts as 0.
  struct Row {
    double dx, dy;
    size_t steps;
    std::int64_t sumX, sumY;
  } rows[] = {{100, 0, 13, 100, 0},     {0, 0, 1, 0, 0},         {1000, -1000, 40, 1000, -1000},
              {2.5, -2.5, 1, 3, -3},     {8, 8, 1, 8, 8},         {8.01, 0, 2, 8, 0},
              {std::nan(""), 16, 2, 0, 16}, {1e300, 0, 40, INT32_MAX, 0}};
  for (const Row& r : rows) {
    Recorder rec;
    inRelMove(r.dx, r.dy);
    ASSERT_EQ(rec.mice.size(), r.steps) << r.dx;
    std::int64_t sx = 0, sy = 0;
    for (const auto& m : rec.mice) {
      EXPECT_EQ(m.flags, kMouseMove);
      sx += m.dx;
      sy += m.dy;
    }
    EXPECT_EQ(sx, r.sumX) << r.dx;
    EXPECT_EQ(sy, r.sumY) << r.dy;
  }
  // Steps of a 100-pixel move: rounded positions 8, 15, 23, 31, 38, 46, 54, 62, 69, 77, 85, 92, 100.
  auto steps = relMoveSteps(100, 0);
  std::vector<int> dx;
  for (auto [x, y] : steps) dx.push_back(x);
  // Each step is the difference of two rounded positions, such as 15 - 8 = 7, so rounding errors
  // cannot add up.
  EXPECT_EQ(dx, (std::vector<int>{8, 7, 8, 8, 7, 8, 8, 8, 7, 8, 8, 7, 8}));
}

TEST(Input, XPixelsAndWheelClicks) {
  EXPECT_EQ(absoluteToPixel(32767, 1280), 639);
  EXPECT_EQ(absoluteToPixel(65535, 1280), 1279);
  EXPECT_EQ(absoluteToPixel(32767, 720), 359);
  EXPECT_EQ(absoluteToPixel(0, 720), 0);
  // The division by 65536 rounds down, not towards zero: -720 / 65536 gives -1. A cut towards zero
  // would put a point left of the screen on pixel 0.
  EXPECT_EQ(absoluteToPixel(-1, 720), -1);
  EXPECT_EQ(absoluteToPixel(INT32_MAX, 1280), INT32_MAX / 65536 * 1280 + 1279);
  // Positive deltas use button 4, negative ones 5, at 120 per click. A smaller delta still makes
  // one click, as 30 does. INT32_MIN has no positive 32-bit counterpart, so its size must be taken
  // in a wider type.
  struct Row {
    std::int32_t d;
    unsigned button;
    std::int64_t clicks;
  } rows[] = {{0, 0, 0}, {120, 4, 1}, {-120, 5, 1}, {30, 4, 1}, {-360, 5, 3}, {INT32_MIN, 5, 17895697}};
  for (const Row& r : rows) {
    WheelClicks w = wheelClicks(r.d);
    EXPECT_EQ(w.button, r.button) << r.d;
    EXPECT_EQ(w.clicks, r.clicks) << r.d;
  }
}

TEST(Input, Utf8DecodingReplacesBadBytesAndUtf16SplitsBeyondThePlane) {
  EXPECT_EQ(utf8CodePoints("a\xFF" "b"), (std::vector<char32_t>{'a', 0xFFFD, 'b'}));
  EXPECT_EQ(utf8CodePoints("\xC0\xAF"), (std::vector<char32_t>{0xFFFD, 0xFFFD}));  // overlong
  EXPECT_EQ(utf8CodePoints("\xED\xA0\x80").front(), 0xFFFDu);                       // surrogate
  EXPECT_EQ(utf8CodePoints("\xE4\xB8"), (std::vector<char32_t>{0xFFFD, 0xFFFD}));  // cut short
  EXPECT_EQ(utf16Units(0x41), (std::vector<std::uint16_t>{0x41}));
  // 0x1F600 - 0x10000 = 0xF600; its upper ten bits 0x3D give 0xD83D, its lower ten 0x200 give
  // 0xDE00.
  EXPECT_EQ(utf16Units(0x1F600), (std::vector<std::uint16_t>{0xD83D, 0xDE00}));
  EXPECT_EQ(utf16Units(0x10FFFF), (std::vector<std::uint16_t>{0xDBFF, 0xDFFF}));
}

}  // namespace
}  // namespace host::desktop
