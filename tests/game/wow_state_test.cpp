/*
 * Checks the reading of game state from one row of coloured pixels, from the colour tests up to
 * the JSON reply. The strip tests feed classifyWow, ingameScan, consPoints and readWowCons through
 * a PixelReader made by strip, without a window. The WowState tests run wowStateOf against a
 * FakeScreen, which tries the window's rendering before the screen. The cell result is shared
 * state: readWowCons stores it, and wowConsNow and wowStateReply pick it up later, so a reply
 * depends on the reading before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "fake_screen.h"
#include "game/wow_state.h"
#include "game/wow_strip.h"

namespace host::game {
namespace {

using desktop::ColorRef;
using desktop::colorRef;

// Grey serves as background because it passes none of the colour tests: too bright for black or
// dark, too dim for white.
constexpr ColorRef kGrey = colorRef(128, 128, 128), kBlack = colorRef(0, 0, 0), kCyan = colorRef(0, 255, 255),
                   kGreen = colorRef(0, 255, 0), kWhite = colorRef(255, 255, 255),
                   kMagenta = colorRef(255, 0, 255), kOrange = colorRef(255, 128, 0);

// The rows sit on either side of a limit: magenta needs R above 200, so 201 passes and 200 fails
// with the other channels unchanged.
TEST(WowColours, EveryBoundIsStrict) {
  using Test = bool (*)(ColorRef);
  struct Row {
    const char* name;
    Test test;
    int r, g, b;
    bool yes;
  } rows[] = {
      {"magenta", isMagenta, 201, 59, 201, true},  {"magenta", isMagenta, 200, 59, 201, false},
      {"magenta", isMagenta, 201, 60, 201, false}, {"magenta", isMagenta, 201, 59, 200, false},
      {"black", isBlack, 29, 29, 29, true},        {"black", isBlack, 30, 0, 0, false},
      {"black", isBlack, 0, 0, 30, false},         {"cyan", isCyan, 69, 191, 191, true},
      {"cyan", isCyan, 70, 191, 191, false},       {"cyan", isCyan, 69, 190, 191, false},
      {"cyan", isCyan, 69, 191, 190, false},       {"green", isGreen, 69, 191, 69, true},
      {"green", isGreen, 69, 191, 70, false},      {"green", isGreen, 69, 190, 0, false},
      {"orange", isOrange, 201, 91, 59, true},     {"orange", isOrange, 201, 169, 59, true},
      {"orange", isOrange, 201, 90, 0, false},     {"orange", isOrange, 201, 170, 0, false},
      {"orange", isOrange, 200, 128, 0, false},    {"orange", isOrange, 255, 128, 60, false},
      {"white", isWhite, 191, 191, 191, true},     {"white", isWhite, 190, 255, 255, false},
      {"white", isWhite, 255, 255, 190, false},    {"dark", isDark, 39, 39, 39, true},
      {"dark", isDark, 40, 0, 0, false},           {"dark", isDark, 0, 40, 0, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.test(colorRef(row.r, row.g, row.b)), row.yes)
        << row.name << " " << row.r << "," << row.g << "," << row.b;
  // R is the low byte of the colour value, B the high one.
  EXPECT_TRUE(isOrange(0x000080FF));
  EXPECT_FALSE(isOrange(0x00FF8000));
}

// The scale is height / 1080 but at least 1, and the row lies three scaled lines above the bottom.
// For 1620 that is 1620 - 4.5 = 1615.5, taken as 1616, and column 6 becomes 6 * 1.5 = 9.
TEST(WowStrip, GeometryScalesOnlyAbove1080Lines) {
  struct Row {
    int h;
    double scale;
    int row, column6;
  } rows[] = {{50, 1, 47, 6}, {1080, 1, 1077, 6}, {1620, 1.5, 1616, 9}, {2160, 2, 2154, 12}};
  for (const Row& r : rows) {
    StripGeometry g = stripGeometry(r.h);
    EXPECT_DOUBLE_EQ(g.scale, r.scale) << r.h;
    EXPECT_EQ(g.row, r.row) << r.h;
    EXPECT_EQ(g.column(6), r.column6) << r.h;
  }
}

// A strip as the add-on paints it: position → colour, the rest in the background colour.
PixelReader strip(std::map<int, ColorRef> at, ColorRef background = kGrey, std::vector<double>* reads = nullptr) {
  // The reader owns its map but merely points to reads, so that vector must outlive it. A
  // fractional position is cut to its whole column for the lookup, while reads keeps the exact
  // value.
  return [at = std::move(at), background, reads](double x) {
    if (reads) reads->push_back(x);
    auto it = at.find(static_cast<int>(x));
    return it == at.end() ? background : it->second;
  };
}

// Both ends are included, and the map is taken and returned by value so that calls can be nested
// to paint several runs.
std::map<int, ColorRef> span(std::map<int, ColorRef> m, int from, int to, ColorRef c) {
  for (int x = from; x <= to; ++x) m[x] = c;
  return m;
}

// phone needs the start mark and cyan, and win needs green as well. ingame ignores the mark and
// accepts cyan or orange, which is why the row without a mark is still in game.
TEST(WowStrip, ClassifiesTheStartMarkCyanAndGreen) {
  struct Row {
    const char* what;
    std::map<int, ColorRef> at;
    bool phone, win, ingame;
  } rows[] = {
      {"black mark, cyan and green", {{1, kBlack}, {10, kCyan}, {20, kGreen}}, true, true, true},
      {"magenta mark, cyan only", {{1, kMagenta}, {63, kCyan}}, true, false, true},
      {"no mark", {{1, kWhite}, {10, kCyan}, {20, kGreen}}, false, false, true},
      {"cyan and green outside 6-63", {{1, kBlack}, {5, kCyan}, {64, kCyan}, {4, kGreen}}, false, false, false},
      {"green without cyan", {{1, kBlack}, {20, kGreen}}, false, false, false},
      {"orange alone is in game", {{1, kBlack}, {40, kOrange}}, false, false, true},
  };
  for (const Row& r : rows) {
    WowClass c = classifyWow(strip(r.at));
    EXPECT_EQ(c.phone, r.phone) << r.what;
    EXPECT_EQ(c.win, r.win) << r.what;
    EXPECT_EQ(ingameScan(strip(r.at)), r.ingame) << r.what;
  }
}

TEST(WowStrip, IngameScanStopsAtItsFirstFind) {
  std::vector<double> reads;
  EXPECT_TRUE(ingameScan(strip({{9, kOrange}, {10, kCyan}}, kGrey, &reads)));
  // The scan begins at 6 and ends on the orange at 9; the cyan at 10 must not be read.
  EXPECT_EQ(reads, (std::vector<double>{6, 7, 8, 9}));
}

// For a run of length L the cells lie L apart, the first L / 2 past the run's end. Cyan at 10 to
// 13 has L = 4 and ends at 14, giving 16, 20, 24 and 28. Runs shorter than 4 fall back to fixed
// positions.
TEST(WowStrip, CellsFollowTheFirstCyanRun) {
  using Cells = std::array<double, 4>;
  struct Row {
    const char* what;
    std::map<int, ColorRef> at;
    Cells cells;
  } rows[] = {
      {"no cyan", {}, {36, 44, 52, 60}},
      {"run of 3", span({}, 10, 12, kCyan), {36, 44, 52, 60}},
      {"run of 4", span({}, 10, 13, kCyan), {16, 20, 24, 28}},
      {"run of 8", span({}, 10, 17, kCyan), {22, 30, 38, 46}},
      {"run of 5, odd half cells", span({}, 0, 4, kCyan), {7.5, 12.5, 17.5, 22.5}},
      {"only the first run counts", span(span({}, 10, 13, kCyan), 20, 40, kCyan), {16, 20, 24, 28}},
      {"a run from 196 ends at the scan's end", span({}, 196, 210, kCyan), {202, 206, 210, 214}},
      {"a run starting at 200 is not seen", span({}, 200, 210, kCyan), {36, 44, 52, 60}},
  };
  for (const Row& r : rows) EXPECT_EQ(consPoints(strip(r.at)), r.cells) << r.what;
}

// A dark cell makes the reading valid without setting a cell; grey in all four places leaves it
// invalid.
TEST(WowStrip, CellsAreWhiteAndValidWithAnyWhiteOrDarkCell) {
  struct Row {
    std::map<int, ColorRef> at;
    std::array<bool, 4> cells;
    bool valid;
  } rows[] = {
      {{{36, kWhite}, {52, kWhite}}, {true, false, true, false}, true},
      {{{44, kBlack}}, {false, false, false, false}, true},
      {{{60, colorRef(191, 191, 191)}}, {false, false, false, true}, true},
      {{}, {false, false, false, false}, false},
  };
  // The stored result carries over between rows, so the last row also shows that a new reading
  // clears an earlier valid one.
  for (const Row& r : rows) {
    readWowCons(strip(r.at));
    WowCons got = wowConsNow();
    EXPECT_EQ(got.cells, r.cells);
    EXPECT_EQ(got.valid, r.valid);
  }
}

// The four flags are phone, win, ingame and ok, in that order. The cells come from the last
// readWowCons call, so the readings here must stand before the replies they affect.
TEST(WowStateReply, SortedKeysAndCellsOnlyForAPhoneWithValidCells) {
  readWowCons(strip({{36, kWhite}, {52, kWhite}}));
  EXPECT_EQ(wowStateReply({true, true, true, true}),
            "{\"cons\":[true,false,true,false],\"ingame\":true,\"ok\":true,\"phone\":true,\"win\":true}\n");
  EXPECT_EQ(wowStateReply({false, false, true, true}), "{\"ingame\":true,\"ok\":true,\"phone\":false,\"win\":false}\n");
  // The stored cells are still valid and phone is set, yet with ingame and ok both false the reply
  // leaves them out.
  EXPECT_EQ(wowStateReply({true, false, false, false}),
            "{\"ingame\":false,\"ok\":false,\"phone\":true,\"win\":false}\n");
  readWowCons(strip({}));
  EXPECT_EQ(wowStateReply({true, true, true, true}), "{\"ingame\":true,\"ok\":true,\"phone\":true,\"win\":true}\n");
}

// The strip of the sample row painted into a picture whose client area starts at (left, 0) with scale 1.
test::FakeScreen::Picture painted(const std::map<int, ColorRef>& at, int row, int left = 0,
                                  ColorRef background = kGrey) {
  test::FakeScreen::Picture p;
  p.background = background;
  for (auto& [x, c] : at) p.pixels[{left + x, row}] = c;
  return p;
}

// The cyan run from 10 to 17 is 8 long, so the cells fall at 22, 30, 38 and 46; white at 22 and 38
// gives true, false, true, false.
const std::map<int, ColorRef> kFullStrip = {{1, kBlack}, {10, kCyan}, {11, kCyan}, {12, kCyan}, {13, kCyan},
                                            {14, kCyan}, {15, kCyan}, {16, kCyan}, {17, kCyan}, {20, kGreen},
                                            {22, kWhite}, {38, kWhite}};
constexpr desktop::WindowHandle kGame = 7, kOther = 9;
const char* const kFullReply =
    "{\"cons\":[true,false,true,false],\"ingame\":true,\"ok\":true,\"phone\":true,\"win\":true}\n";
const char* const kAllFalse = "{\"ingame\":false,\"ok\":false,\"phone\":false,\"win\":false}\n";

TEST(WowState, ReadsTheRenderingFirstAndTheScreenWhereNotCovered) {
  // A rendering uses client coordinates and the screen its own, so one strip is painted at row 797
  // in the first and at row 847, shifted right by 100, in the second.
  const int h = 800, row = h - 3, left = 100, top = 50;
  struct Row {
    const char* what;
    std::optional<test::FakeScreen::Picture> rendered, screen;
    desktop::PointWindow under;
    const char* reply;
    bool screenRead;
  } rows[] = {
      {"rendering, covered", painted(kFullStrip, row), painted({}, top + row, left), {kOther, kOther}, kFullReply,
       false},
      {"no rendering: the screen", std::nullopt, painted(kFullStrip, top + row, left), {}, kFullReply, true},
      {"black rendering: the screen", painted({}, row, 0, kBlack), painted(kFullStrip, top + row, left), {kGame, kGame},
       kFullReply, true},
      {"unreadable rendering counts as black", painted({}, row, 0, desktop::kNoPixel),
       painted(kFullStrip, top + row, left), {}, kFullReply, true},
      {"black rendering, strip covered", painted({}, row, 0, kBlack), painted(kFullStrip, top + row, left),
       {kOther, kOther}, kAllFalse, false},
      {"a child of the game over the strip", std::nullopt, painted(kFullStrip, top + row, left), {kOther, kGame},
       kFullReply, true},
      {"no screen either", std::nullopt, std::nullopt, {}, kAllFalse, false},
      {"unreadable screen pixels are white", std::nullopt, painted({}, top + row, left, desktop::kNoPixel), {},
       "{\"ingame\":false,\"ok\":true,\"phone\":false,\"win\":false}\n", true},
      {"a dark rendering is still a rendering", painted({{50, colorRef(0, 0, 1)}}, row, 0, kBlack), std::nullopt, {},
       "{\"ingame\":false,\"ok\":true,\"phone\":false,\"win\":false}\n", false},
  };
  // An entirely black or unreadable rendering sends the reading on to the screen, but one pixel of
  // (0, 0, 1) is enough to keep it. The screen counts only where the window at the point, or its
  // root, is the game, or where no window is reported there.
  for (Row& r : rows) {
    test::FakeScreen fake;
    fake.area = {left, top, 1000, h};
    fake.rendered = r.rendered;
    fake.onScreen = r.screen;
    fake.under = r.under;
    EXPECT_EQ(wowStateReply(wowStateOf(kGame)), r.reply) << r.what;
    // The rendering is requested exactly once, at full client size, even in the rows where it then
    // proves useless.
    EXPECT_EQ(fake.renderSizes, (std::vector<std::pair<int, int>>{{1000, h}})) << r.what;
    EXPECT_EQ(fake.onScreen && !fake.onScreen->reads.empty(), r.screenRead) << r.what;
    if (r.screenRead) {  // what covers column 2 of the sample row was asked first
      EXPECT_EQ(fake.pointsAsked, (std::vector<std::pair<int, int>>{{left + 2, top + row}})) << r.what;
    }
  }
}

TEST(WowState, ScalesTallWindowsAndReadsEachSourceWithinItsBudget) {
  test::FakeScreen fake;
  fake.area = {0, 0, 1920, 2160};
  // Plain grey holds no marks but is not black, so the rendering is accepted and ok is true.
  fake.rendered = painted({}, 2154, 0, kGrey);
  EXPECT_TRUE(wowStateOf(kGame).ok);
  const auto& reads = fake.rendered->reads;
  EXPECT_TRUE(std::all_of(reads.begin(), reads.end(), [](auto p) { return p.second == 2154; }));
  // The check above would also pass on an empty list; this one proves that reading took place and
  // that position 6 was scaled to column 12.
  EXPECT_NE(std::find(reads.begin(), reads.end(), std::pair{12, 2154}), reads.end());
  EXPECT_LE(reads.size(), 321u);
}

TEST(WowState, NoWindowMinimisedOrTooSmallReadsNothing) {
  struct Row {
    const char* what;
    desktop::WindowHandle window;
    bool minimised;
    desktop::ClientArea area;
  } rows[] = {
      {"no window", 0, false, {0, 0, 1000, 800}},
      {"minimised", kGame, true, {0, 0, 1000, 800}},
      {"49 high", kGame, false, {0, 0, 1000, 49}},
      {"49 wide", kGame, false, {0, 0, 49, 800}},
      {"gone", kGame, false, {}},
  };
  for (const Row& r : rows) {
    test::FakeScreen fake;
    fake.isMinimised = r.minimised;
    fake.area = r.area;
    // Both sources hold a complete strip, so a skipped window check would show up as a full reply
    // instead of all false.
    fake.rendered = painted(kFullStrip, r.area.h - 3);
    fake.onScreen = painted(kFullStrip, r.area.h - 3);
    EXPECT_EQ(wowStateReply(wowStateOf(r.window)), kAllFalse) << r.what;
    EXPECT_TRUE(fake.renderSizes.empty()) << r.what;
    EXPECT_TRUE(fake.onScreen->reads.empty()) << r.what;
  }
}

}  // namespace
}  // namespace host::game
