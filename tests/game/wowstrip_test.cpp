// "/api/wowstate" and the pixel seam against the game window stand-in, a real window of another process: an X
// client on the test's Xvfb, or a Windows window under wine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The test's own copy of the writer, kept out of the program's symbols.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "desktop/screen_pixels.h"
#include "game/game_routes.h"
#include "game/go_target.h"
#include "game/wow_state.h"
#include "platform/system.h"
#include "support/black_rendering.h"
#include "support/under_wine.h"
#include "support/wowstrip.h"

namespace host::game {
namespace {

using desktop::ColorRef;
using desktop::colorRef;

// Pixel 1 black, cyan 10–17, green 20, white cells at 22 and 38 (the run is 8 long: cells at 22, 30, 38, 46).
const std::string kStrip = "1:000000 10-17:00FFFF 20:00FF00 22:FFFFFF 38:FFFFFF";
const std::string kFullReply =
    "{\"cons\":[true,false,true,false],\"ingame\":true,\"ok\":true,\"phone\":true,\"win\":true}\n";
const std::string kNotIngame = "{\"ingame\":false,\"ok\":false,\"phone\":false,\"win\":false}\n";

// One stand-in, what is done to it, and the reply it gives.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> commands;
  bool blackRendering;
  std::string reply;
};

// Wine's PrintWindow sends WM_PRINT with a device context of the calling process, which another process's
// window cannot draw into: the rendering of the stand-in comes back black.
constexpr const char* kWinePrintsNoOtherProcess = "wine's PrintWindow cannot render another process's window";

class WowStateEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = test::noStandInDisplay(); !why.empty()) GTEST_SKIP() << why;
  }
  std::string get(const std::string& target) { return test::wowStateBody(server_, target); }
  // The first reading of a window's rendering on X redirects the window off screen, where it holds only what
  // the window draws from then on: the stand-in draws again, as the game does every frame.
  static void primeRendering(test::WowStrip& strip) {
    desktop::ClientArea area = desktop::screenReader().clientArea(strip.window());
    EXPECT_NE(desktop::screenReader().rendering(strip.window(), area.w, area.h), nullptr);
    EXPECT_TRUE(strip.command("paint"));
  }
  void expectStates(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      test::WowStrip strip(at(c.args));
      ASSERT_TRUE(strip.ok()) << strip.error();
      primeRendering(strip);
      for (const std::string& command : c.commands) ASSERT_TRUE(strip.command(command)) << command;
      std::unique_ptr<test::BlackRendering> black;
      if (c.blackRendering) black = std::make_unique<test::BlackRendering>();
      // The sample row read once gives what the pixels read one by one give.
      for (bool once : {false, true}) {
        readStripRowOnce(once);
        EXPECT_EQ(get("/api/wowstate?win=" + strip.winId()), c.reply) << (once ? "row read once" : "pixel by pixel");
      }
      readStripRowOnce(false);
    }
  }
  static std::vector<std::string> at(std::vector<std::string> args) {
    args.insert(args.begin(), {"--at", "100,100"});
    return args;
  }

  test::RouteServer server_{test::wowStateRouteTable()};
};

// A 64 × 4 PNG file holding the strip on its second row from the bottom, removed with the object.
class StripPicture {
 public:
  StripPicture() : path_(platform::createTempFile("wowstrip", ".png").value) {
    std::vector<unsigned char> rgb(64 * 4 * 3, 0x40);
    auto paint = [&](int x, unsigned char r, unsigned char g, unsigned char b) {
      unsigned char* px = &rgb[(64 + x) * 3];
      px[0] = r, px[1] = g, px[2] = b;
    };
    paint(1, 0, 0, 0);
    for (int x = 10; x <= 17; ++x) paint(x, 0, 255, 255);
    paint(20, 0, 255, 0);
    paint(22, 255, 255, 255);
    paint(38, 255, 255, 255);
    stbi_write_png(path_.c_str(), 64, 4, 3, rgb.data(), 64 * 3);
  }
  ~StripPicture() { platform::removeFile(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST_F(WowStateEndToEnd, StateOfTheStandInsStrip) {
  StripPicture picture;
  expectStates({
      {"strip", {"--strip", kStrip}, {}, false, kFullReply},
      {"strip from a picture", {"--png", picture.path()}, {}, false, kFullReply},
      // Too short a run to measure: the cells fall back to 36, 44, 52, 60.
      {"cyan run of 3",
       {"--strip", "1:000000 10-12:00FFFF 36:FFFFFF 44:101010 52:FFFFFF"},
       {},
       false,
       "{\"cons\":[true,false,true,false],\"ingame\":true,\"ok\":true,\"phone\":true,\"win\":false}\n"},
      {"height 49", {"--size", "300x49", "--strip", kStrip}, {}, false, kNotIngame},
      {"minimised", {"--strip", kStrip}, {"minimise"}, false, kNotIngame},
      {"no start mark",
       {"--strip", "10-17:00FFFF 20:00FF00 22:FFFFFF 38:FFFFFF"},
       {},
       false,
       "{\"ingame\":true,\"ok\":true,\"phone\":false,\"win\":false}\n"},
      {"no white or dark cell",
       {"--strip", "1:000000 10-17:00FFFF 20:00FF00"},
       {},
       false,
       "{\"ingame\":true,\"ok\":true,\"phone\":true,\"win\":true}\n"},
      {"black rendering, screen read", {"--strip", kStrip}, {}, true, kFullReply},
      {"black rendering, column 2 covered", {"--strip", kStrip}, {"cover 0 190 50 10"}, true, kNotIngame},
#ifdef _WIN32
      // A window that does not draw when printed: PrintWindow gives black, so the screen is read.
      {"unprinted window", {"--no-print", "--strip", kStrip}, {}, false, kFullReply},
      {"unprinted window, column 2 covered", {"--no-print", "--strip", kStrip}, {"cover 0 190 50 10"}, false,
       kNotIngame},
#endif
  });
}

// What only the window's own rendering shows: a strip under another window, or below the screen's edge.
TEST_F(WowStateEndToEnd, StateFromTheWindowsOwnRendering) {
  if (test::runningUnderWine()) GTEST_SKIP() << kWinePrintsNoOtherProcess;
  expectStates({
      {"strip covered", {"--strip", kStrip}, {"cover 0 150 300 50"}, false, kFullReply},
      // Scale 2: only row 2154 holds the strip, position 1 is column 2, position 6 column 12, cell 36 column 72.
      {"1920 x 2160",
       {"--size", "1920x2160", "--at", "0,0", "--row", "2154", "2:000000 12:00FFFF 72:FFFFFF"},
       {},
       false,
       "{\"cons\":[true,false,false,false],\"ingame\":true,\"ok\":true,\"phone\":true,\"win\":false}\n"},
  });
}

TEST_F(WowStateEndToEnd, TheQueryPicksTheWindow) {
  test::WowStrip marked(at({"--strip", kStrip}));
  test::WowStrip unmarked({"--at", "500,100", "--strip", "10-17:00FFFF"});
  ASSERT_TRUE(marked.ok()) << marked.error();
  ASSERT_TRUE(unmarked.ok()) << unmarked.error();
  EXPECT_EQ(get("/api/wowstate?win=" + marked.winId()), kFullReply);
  EXPECT_EQ(get("/api/wowstate?win=" + unmarked.winId()), "{\"ingame\":true,\"ok\":true,\"phone\":false,\"win\":false}\n");
  // A window id that names no window: the first game window listed, which is one of the two.
  std::string first = get("/api/wowstate?win=w1");
  EXPECT_TRUE(first == kFullReply || first == "{\"ingame\":true,\"ok\":true,\"phone\":false,\"win\":false}\n") << first;
}

// The stand-in's painted pixels, in client coordinates.
struct Pixel {
  int x, y;
  ColorRef c;
};
const Pixel kPainted[] = {{1, 197, colorRef(0, 0, 0)},     {10, 197, colorRef(0, 255, 255)},
                          {20, 197, colorRef(0, 255, 0)},  {12, 196, colorRef(0x80, 0, 0x82)},
                          {3, 196, colorRef(255, 0, 255)}, {30, 197, colorRef(0x40, 0x40, 0x40)}};
const std::vector<std::string> kPaintedArgs = {"--at", "100,100", "--strip", kStrip, "--mark", "3:FF00FF 12:800082"};

// The seam's calls against a window of another process: its client area, the screen, the window under a
// point, also when another window covers it.
TEST_F(WowStateEndToEnd, PixelSeamReadsTheStandIn) {
  test::WowStrip strip(kPaintedArgs);
  ASSERT_TRUE(strip.ok()) << strip.error();
  desktop::ScreenReader& reader = desktop::screenReader();
  desktop::ClientArea area = reader.clientArea(strip.window());
  EXPECT_EQ((std::vector{area.x, area.y, area.w, area.h}), (std::vector{100, 100, 300, 200}));
  EXPECT_FALSE(reader.minimised(strip.window()));
  auto screen = reader.screen();
  ASSERT_NE(screen, nullptr);
  for (const Pixel& p : kPainted) EXPECT_EQ(screen->pixel(100 + p.x, 100 + p.y), p.c) << p.x << "," << p.y;
  desktop::PointWindow hit = reader.windowAt(102, 297);
  EXPECT_EQ(hit.root, strip.window());

  ASSERT_TRUE(strip.command("cover 0 150 300 50"));
  hit = reader.windowAt(102, 297);
  EXPECT_NE(hit.window, strip.window());
  EXPECT_NE(hit.root, strip.window());
  EXPECT_EQ(screen->pixel(102, 297), colorRef(0x20, 0x30, 0x40));

  ASSERT_TRUE(strip.command("minimise"));
  EXPECT_TRUE(reader.minimised(strip.window()));
}

// The window's own rendering where another window covers it, pixel by pixel and as a row.
TEST_F(WowStateEndToEnd, RenderingReadsTheCoveredStandIn) {
  if (test::runningUnderWine()) GTEST_SKIP() << kWinePrintsNoOtherProcess;
  test::WowStrip strip(kPaintedArgs);
  ASSERT_TRUE(strip.ok()) << strip.error();
  primeRendering(strip);
  ASSERT_TRUE(strip.command("cover 0 150 300 50"));
  auto rendering = desktop::screenReader().rendering(strip.window(), 300, 200);
  ASSERT_NE(rendering, nullptr);
  for (const Pixel& p : kPainted) EXPECT_EQ(rendering->pixel(p.x, p.y), p.c) << p.x << "," << p.y;
  // A run that leaves the picture: the pixels outside read as unreadable, as one by one.
  std::vector<ColorRef> run = rendering->row(295, 197, 10);
  ASSERT_EQ(run.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(run[i], rendering->pixel(295 + i, 197)) << i;
  EXPECT_EQ(run[0], colorRef(0x40, 0x40, 0x40));
  EXPECT_EQ(run[9], desktop::kNoPixel);
  run = rendering->row(0, 197, 21);
  ASSERT_EQ(run.size(), 21u);
  EXPECT_EQ(run[1], colorRef(0, 0, 0));
  EXPECT_EQ(run[10], colorRef(0, 255, 255));
  EXPECT_EQ(run[20], colorRef(0, 255, 0));
}

#ifdef _WIN32
// Go to target against the stand-in through the system's input; an 800 × 600 client, since the display of the
// Windows test run is 1024 × 768. The target point is (501.57, 92) on the screen, client (401.57, 42); the
// absolute input coordinates are cut off twice on the way, so either pixel on each axis.
TEST_F(WowStateEndToEnd, GoTargetRightClicksTheStandInsTarget) {
  test::WowStrip game({"--size", "800x600", "--at", "100,50", "--fill", "000000", "--mark", "3:FF00FF 12:800082"});
  ASSERT_TRUE(game.ok()) << game.error();
  EXPECT_EQ(goTarget(game.winId()), "");
  std::string down = game.waitLine("right down ");
  EXPECT_TRUE(down == "right down 401 42" || down == "right down 402 42" || down == "right down 401 41" ||
              down == "right down 402 41")
      << down;
  EXPECT_EQ(game.waitLine("right up "), "right up " + down.substr(11));
}
#endif

}  // namespace
}  // namespace host::game
