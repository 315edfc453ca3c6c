// The game window stand-in's command line and commands: what it paints where, and what it refuses.
#include <gtest/gtest.h>

#include "standins/wowstrip/strip_picture.h"

namespace devicesim::wowstrip {
namespace {

// An empty string from parseOptions means success. The strip and mark rows are counted from the
// bottom and --row from the top: with a height of 60, --strip lands on y 57 and --mark on y 56,
// while --row 0 is y 0.
TEST(WowStripOptions, PaintsRowsCountedFromTheBottomOrTop) {
  StripOptions o;
  ASSERT_EQ(parseOptions({"--strip", "1:000000 3-5:00FFFF", "--mark", "2:FF00FF,4:800082", "--row", "0", "9:FFFFFF",
                          "--size", "50x60", "--at", "7,8", "--fill", "102030"},
                         &o),
            "");
  EXPECT_EQ((std::pair{o.x, o.y}), (std::pair{7, 8}));
  ASSERT_EQ((std::pair{o.picture.w, o.picture.h}), (std::pair{50, 60}));
  // The range 3-5 includes both ends, so x 3 and x 5 are painted while x 2 and x 6 keep the fill.
  // The fill at (2, 57) also shows that the mark at x 2 stays on its own row.
  struct Pixel {
    int x, y;
    std::uint32_t rgb;
  } pixels[] = {{1, 57, 0x000000}, {2, 57, 0x102030}, {3, 57, 0x00FFFF}, {5, 57, 0x00FFFF}, {6, 57, 0x102030},
                {2, 56, 0xFF00FF}, {4, 56, 0x800082}, {9, 0, 0xFFFFFF},   {49, 59, 0x102030}};
  for (const Pixel& p : pixels) EXPECT_EQ(o.picture.at(p.x, p.y), p.rgb) << p.x << "," << p.y;
  EXPECT_TRUE(o.printClient);
  EXPECT_EQ(o.title, "World of Warcraft");

  StripOptions defaults;
  // Without --size the picture is 300 by 200, so the strip row is y 197 and the last column is x
  // 299.
  ASSERT_EQ(parseOptions({"--no-print", "--title", "魔獸世界", "--strip", "299:FFFFFF 300:000000"}, &defaults), "");
  EXPECT_EQ((std::pair{defaults.picture.w, defaults.picture.h}), (std::pair{300, 200}));
  EXPECT_EQ(defaults.picture.at(299, 197), 0xFFFFFFu);  // 300 lies outside and is dropped
  EXPECT_FALSE(defaults.printClient);
  EXPECT_EQ(defaults.title, "魔獸世界");
}

// The table pins the exact message, which quotes the rejected text or names the option. A reversed
// range and a zero width are refused although their numbers parse, and --row needs two values.
TEST(WowStripOptions, RefusesWhatItCannotPaint) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--size", "0x5"}, "bad size 0x5"},
      {{"--size", "300"}, "bad size 300"},
      {{"--fill", "GG0000"}, "bad colour GG0000"},
      {{"--strip", "1:12345"}, "bad pixel item 1:12345"},
      {{"--strip", "5-3:000000"}, "bad pixel item 5-3:000000"},
      {{"--mark", "x:000000"}, "bad pixel item x:000000"},
      {{"--row", "a", "1:000000"}, "bad row a"},
      {{"--row", "1"}, "missing value after --row"},
      {{"--at", "1;2"}, "bad position 1;2"},
      {{"--at"}, "missing value after --at"},
      {{"--bogus", "1"}, "unknown option --bogus"},
  };
  for (const Case& c : cases) {
    StripOptions o;
    EXPECT_EQ(parseOptions(c.args, &o), c.err) << c.args[0];
  }
  StripOptions o;
  // Only a part of the message is compared, so text around it may change freely.
  EXPECT_NE(parseOptions({"--png", "/nonexistent/strip.png"}, &o).find("cannot read /nonexistent/strip.png"),
            std::string::npos);
}

// Matching is exact: upper case or an extra word makes a command bad. A cover command needs all
// four numbers and refuses a width of 0.
TEST(WowStripCommands, ReadsEachCommandAndNothingElse) {
  struct Case {
    std::string line;
    StripCommand::Kind kind;
  } cases[] = {
      {"minimise", StripCommand::minimise}, {"restore", StripCommand::restore}, {"uncover", StripCommand::uncover},
      {"paint", StripCommand::paint},       {"quit", StripCommand::quit},       {"cover 1 2 3 4", StripCommand::cover},
      {"cover 1 2 0 4", StripCommand::bad}, {"cover 1 2", StripCommand::bad},   {"minimise now", StripCommand::bad},
      {"", StripCommand::bad},              {"Minimise", StripCommand::bad},
  };
  for (const Case& c : cases) EXPECT_EQ(parseCommand(c.line).kind, c.kind) << c.line;
  // A negative x is accepted, so a cover may begin left of the origin.
  StripCommand cover = parseCommand("cover -5 190 50 10");
  EXPECT_EQ((std::vector{cover.x, cover.y, cover.w, cover.h}), (std::vector{-5, 190, 50, 10}));
}

}  // namespace
}  // namespace devicesim::wowstrip
