// Go to target end to end: the stand-in's window on an Xvfb large enough for a 1000 × 800 client, the click
// made by a process of its own on that display, the press seen by the stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/system.h"
#include "posix/xvfb.h"
#include "support/wowstrip.h"

namespace host::game {
namespace {

using namespace std::chrono_literals;

class GoTargetEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    xvfb_ = test::Xvfb::start("1280x1024x24", &error);
    if (!xvfb_) GTEST_SKIP() << error;
  }
  // What go to target answered for window id win.
  std::string goTargetOn(const std::string& win) {
    std::string probe = platform::joinPath(platform::dirName(platform::executablePath().value), "go_target_probe");
    auto run = platform::runProcess({.program = "env",
                                     .args = {"DISPLAY=" + xvfb_->display(), probe, win},
                                     .output = platform::OutputMode::OutputOnly},
                                    30s);
    EXPECT_TRUE(run.ok()) << run.err.text();
    const std::string prefix = "result: ";
    std::string out = run.value.out;
    EXPECT_EQ(out.rfind(prefix, 0), 0u) << out;
    return out.size() > prefix.size() ? out.substr(prefix.size(), out.size() - prefix.size() - 1) : "";
  }
  std::unique_ptr<test::Xvfb> xvfb_;
};

TEST_F(GoTargetEndToEnd, RightClicksTheMarkedTarget) {
  // Coordinate pixel (128, 0, 130) three to the right of the first non-magenta pixel after 6.
  test::WowStrip game({"--size", "1000x800", "--at", "100,50", "--fill", "000000", "--mark", "3:FF00FF 12:800082"},
                      "", xvfb_->display());
  ASSERT_TRUE(game.ok()) << game.error();
  EXPECT_EQ(goTargetOn(game.winId()), "");
  // (601.96, 106) on the screen, client (501.96, 56). The absolute input coordinates (fraction × 65535, cut
  // off) and their pixel (cut off again) can each lose a pixel, so 501 or 502 across and 55 or 56 down.
  std::string down = game.waitLine("right down ");
  EXPECT_TRUE(down == "right down 501 56" || down == "right down 502 56" || down == "right down 501 55" ||
              down == "right down 502 55")
      << down;
  EXPECT_EQ(game.waitLine("right up "), "right up " + down.substr(11));
}

TEST_F(GoTargetEndToEnd, NoClickWithoutATarget) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* command;
    std::string message;
  } cases[] = {
      {"minimised", {"--mark", "3:FF00FF 12:800082"}, "minimise", "魔獸視窗縮到最小了"},
      {"no mark", {"--mark", "12:800082"}, nullptr, "沒有目標（先按選目標，或沒裝手機版面插件）"},
      {"6 to 39 all magenta", {"--mark", "3-45:FF00FF"}, nullptr, "讀不到目標位置"},
      {"coordinate blue 100 and 160 skipped", {"--mark", "3:FF00FF 12:800064 13:8000A0"}, nullptr, "讀不到目標位置"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--size", "400x300", "--at", "100,50", "--fill", "000000"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test::WowStrip game(args, "", xvfb_->display());
    ASSERT_TRUE(game.ok()) << game.error();
    if (c.command) {
      ASSERT_TRUE(game.command(c.command));
    }
    EXPECT_EQ(goTargetOn(game.winId()), c.message);
    EXPECT_EQ(game.waitLine("right ", 300ms), "");
  }
}

}  // namespace
}  // namespace host::game
