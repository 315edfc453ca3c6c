/*
 * Tests two decisions made from pixel data: whether a black capture means switching to GDI, and
 * whether two small pictures show the same colourful content. Both take plain values or a
 * callback, so no screen is captured. The rows sit directly on either side of each threshold.
 */
#include <gtest/gtest.h>

#include <string>

#include "desktop/capture_cmd.h"
#include "desktop/encoder_pick.h"

namespace host::desktop {
namespace {

// A counts as black when it succeeded with a mean below 6.0. GDI is chosen when B then succeeded
// with at least 20.0; otherwise ddagrab stays and the line records both values.
TEST(BlackProbe, DecisionFromBothBrightnesses) {
  struct Case {
    std::string what;
    GrayMean a;
    GrayMean b;
    bool runsB;
    bool useGdi;
    std::string line;
  } cases[] = {
      {"A failed", {false, 0}, {true, 200}, false, false, ""},
      {"A exactly 6.0 is not black", {true, 6.0}, {true, 200}, false, false, ""},
      {"A bright", {true, 90}, {true, 200}, false, false, ""},
      {"A black, B bright", {true, 5.9}, {true, 20.0}, true, true,
       "ddagrab 畫面全黑（亮度 5.9，GDI 20.0；可能是雙顯卡），改用 gdigrab"},
      {"A black, B just dark", {true, 5.9}, {true, 19.9}, true, false,
       "整台電腦畫面偏黑（ddagrab 5.9、GDI 19.9，ok=true）：照用 ddagrab"},
      {"A black, B failed", {true, 0}, {false, 0}, true, false,
       "整台電腦畫面偏黑（ddagrab 0.0、GDI 0.0，ok=false）：照用 ddagrab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The second measurement is passed as a callback, and the count shows that it runs once for a
    // black A and not at all otherwise.
    int runs = 0;
    BlackProbeVerdict v = judgeBlackProbe(c.a, [&] {
      ++runs;
      return c.b;
    });
    EXPECT_EQ(runs, c.runsB ? 1 : 0);
    EXPECT_EQ(v.useGdi, c.useGdi);
    EXPECT_EQ(v.line, c.line);
  }
}

// Gives n pixels of three bytes each, so 576 pixels are 1728 bytes.
std::string pixels(size_t n, unsigned char r, unsigned char g, unsigned char b) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += {char(r), char(g), char(b)};
  return out;
}

// Two conditions must hold: the mean byte difference is below 40, and the spread between the
// channels is above 20. Here 200, 30, 90 has a spread of 200 - 30 = 170. Grey fails even against
// itself, since plain areas look alike whatever they show.
TEST(ColorClose, NearAndColourfulOnly) {
  std::string colourful = pixels(576, 200, 30, 90);  // spread 170
  std::string grey = pixels(576, 128, 128, 128);
  std::string shifted = pixels(576, 239, 69, 129);   // 39 off in every byte
  std::string tooFar = pixels(576, 240, 70, 130);    // 40 off
  struct Case {
    std::string what;
    std::string a, b;
    bool close;
  } cases[] = {
      {"identical colourful", colourful, colourful, true},
      {"identical grey: spread 0", grey, grey, false},
      {"mean difference 39", shifted, colourful, true},
      {"mean difference 40", tooFar, colourful, false},
      {"lengths differ", colourful, colourful.substr(3), false},
      {"too short", "\x01\x02", "\x01\x02", false},
      {"barely colourful: spread 21", pixels(576, 100, 121, 110), pixels(576, 100, 121, 110), true},
      {"spread 20 is grey", pixels(576, 100, 120, 110), pixels(576, 100, 120, 110), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(colorClose(c.a, c.b), c.close);
  }
}

}  // namespace
}  // namespace host::desktop
