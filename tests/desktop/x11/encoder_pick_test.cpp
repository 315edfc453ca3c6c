/*
 * Checks how the desktop video encoder is picked and how the mean grey of a test picture is
 * measured, mostly with a shell script playing ffmpeg. The choice is remembered in two places: in
 * the process, and in a marker file whose age decides whether hardware is tried again. Both
 * outlive a single test, so the fixture gives each one a temporary data folder and a reset state.
 * The tests of the grey measurement need neither and run without the fixture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "desktop/capture_cmd.h"
#include "desktop/capture_quality.h"
#include "desktop/desk_times.h"
#include "desktop/encoder_pick.h"
#include "log_capture.h"
#include "platform/folders.h"
#include "posix/ffmpeg_standin.h"
#include "test_folder.h"

namespace host::desktop {
namespace {

using namespace std::chrono_literals;

// The encoder state and the data folder fresh for each test.
class EncoderPick : public ::testing::Test {
 protected:
  // The data folder is redirected before it is created and before the state is reset, so that
  // markers land in the temporary folder.
  void SetUp() override {
    savedXdg_ = platform::getEnv("XDG_DATA_HOME").value_or("");
    platform::setEnv("XDG_DATA_HOME", data_.path());
    platform::makeDirs(platform::appDataDir());
    resetEncoderState();
    resetDeskQuality();
  }
  void TearDown() override {
    resetEncoderState();
    platform::setEnv("XDG_DATA_HOME", savedXdg_);
  }
  // The file time is set after the write, which would renew it. The date in the text never
  // changes, so 23h and 25h differ only in file time, on either side of the 24-hour limit.
  void markerAged(std::chrono::hours age) {
    platform::writeFile(encSWFile(), "2026-01-01 00:00:00 test（原本：h264_qsv）\n");
    auto p = std::filesystem::u8path(encSWFile());
    std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() - age);
  }

  test::TempFolder data_;
  std::string savedXdg_;
};

// The script's first list names encoders that fail, the second those with wrong colours:
// h264_nvenc fails, h264_qsv is rejected by colour, and h264_amf is the next candidate.
TEST_F(EncoderPick, FirstHardwareEncoderWithRightColoursWins) {
  test::FFmpegStandIn ffmpeg(test::encoderStandInScript("h264_nvenc", "h264_qsv"));
  test::LogCapture log;
  EXPECT_EQ(pickEncoder(), "h264_amf");
  EXPECT_TRUE(log.has("編碼器顏色不對，跳過： h264_qsv"));
  EXPECT_TRUE(log.has("電腦畫面編碼器： h264_amf"));
  EXPECT_EQ(log.starting("編碼器顏色不對").size(), 1u) << "a failing encoder is skipped silently";
  size_t runs = ffmpeg.runs().size();
  EXPECT_EQ(pickEncoder(), "h264_amf");
  EXPECT_EQ(ffmpeg.runs().size(), runs) << "probed once per process";
}

TEST_F(EncoderPick, AFreshMarkerMeansSoftwareWithoutAnyRun) {
  test::FFmpegStandIn ffmpeg(test::encoderStandInScript("", ""));
  markerAged(23h);
  test::LogCapture log;
  EXPECT_EQ(pickEncoder(), "libx264");
  EXPECT_EQ(pickEncoder(), "libx264");
  EXPECT_TRUE(ffmpeg.runs().empty());
  // Two picks but one log line: the second answer comes from the process's memory.
  EXPECT_EQ(log.count("電腦畫面編碼器： libx264（CPU 相容模式）"), 1u);
  EXPECT_TRUE(platform::fileExists(encSWFile()));
}

TEST_F(EncoderPick, AnOldMarkerIsRemovedAndTheHardwareProbedAgain) {
  test::FFmpegStandIn ffmpeg(test::encoderStandInScript("", ""));
  markerAged(25h);
  test::LogCapture log;
  EXPECT_EQ(pickEncoder(), "h264_nvenc");
  EXPECT_FALSE(platform::fileExists(encSWFile()));
  EXPECT_TRUE(log.has("CPU 相容模式超過 24 小時，重新試顯示卡編碼"));
  EXPECT_FALSE(ffmpeg.runs().empty());
}

TEST_F(EncoderPick, ForcingSoftwareWritesTheMarkerOnce) {
  test::LogCapture log;
  EXPECT_TRUE(forceSoftwareEncoder("6 秒沒有關鍵幀", true));
  EXPECT_FALSE(forceSoftwareEncoder("6 秒沒有關鍵幀", true));
  std::string marker = platform::readFile(encSWFile()).value;
  // Nothing was picked before the switch, so the former encoder between the brackets is empty.
  EXPECT_TRUE(std::regex_match(marker, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d 6 秒沒有關鍵幀（原本：）\n")))
      << marker;
  EXPECT_EQ(log.starting("電腦畫面編碼器改用 CPU（libx264）： 6 秒沒有關鍵幀 原本：").size(), 1u);
  EXPECT_TRUE(encSWActive());
}

// With no marker written, the refused second call and the pick both rest on the state in the
// process.
TEST_F(EncoderPick, ForcingForThisRunOnlyLeavesNoMarker) {
  EXPECT_TRUE(forceSoftwareEncoder("手機回報畫面解不出來", false));
  EXPECT_FALSE(forceSoftwareEncoder("手機回報畫面解不出來", false));
  EXPECT_FALSE(platform::fileExists(encSWFile()));
  EXPECT_EQ(pickEncoder(), "libx264");
}

// The process state is fresh here, so it is the file alone that makes the call return false.
TEST_F(EncoderPick, AnExistingMarkerRulesSoForcingSwitchesNothing) {
  markerAged(1h);
  std::string before = platform::readFile(encSWFile()).value;
  EXPECT_FALSE(forceSoftwareEncoder("6 秒沒有關鍵幀", true));
  EXPECT_EQ(platform::readFile(encSWFile()).value, before);
}

TEST_F(EncoderPick, DebiansFFmpegEndsAtLibx264) {
  if (platform::findOnPath("ffmpeg").empty()) GTEST_SKIP() << "no ffmpeg";
  test::TempFolder tools;
  std::string savedTools = options().tools;
  // An empty tools folder leaves the ffmpeg on PATH as the one to run.
  options().tools = tools.path();
  test::LogCapture log;
  EXPECT_EQ(pickEncoder(), "libx264");
  EXPECT_TRUE(log.has("電腦畫面編碼器： libx264"));
  // The report tries the hardware encoders even though libx264 is already picked. The expected
  // lines hold only on a machine where none of them works.
  runEncReport();
  EXPECT_TRUE(log.has("enc-report libx264：顏色正確"));
  for (const char* hw : {"h264_nvenc", "h264_qsv", "h264_amf", "h264_mf"}) {
    EXPECT_TRUE(log.has(std::string("enc-report ") + hw + "：顏色不對／不能用")) << hw;
  }
  options().tools = savedTools;
}

TEST(GrabGrayMean, MeanOfTheLastFrameOrNotOk) {
  if (platform::findOnPath("ffmpeg").empty()) GTEST_SKIP() << "no ffmpeg";
  struct Case {
    std::string color;
    // Full-range grey is expected; limited range would give 16 and 235.
    double mean;
  } cases[] = {{"black", 0.0}, {"white", 255.0}};
  for (const auto& c : cases) {
    GrayMean g = grabGrayMean({"-f", "lavfi", "-i", "color=c=" + c.color + ":s=160x90"});
    EXPECT_TRUE(g.ok) << c.color;
    EXPECT_DOUBLE_EQ(g.mean, c.mean) << c.color;
  }
}

TEST(GrabGrayMean, AShortFrameOrAHungToolIsNotOk) {
  {
    // A 160x90 grey frame takes 14400 bytes, so this is one byte short.
    test::FFmpegStandIn ffmpeg("head -c 14399 /dev/zero\n");
    EXPECT_FALSE(grabGrayMean({"-f", "lavfi", "-i", "x"}).ok);
  }
  {
    // Exactly two frames: output beyond the first is accepted.
    test::FFmpegStandIn ffmpeg("head -c 28800 /dev/zero\n");
    GrayMean g = grabGrayMean({"-f", "lavfi", "-i", "x"});
    EXPECT_TRUE(g.ok);
    EXPECT_EQ(g.mean, 0.0);
  }
  // With exec the sleep replaces the shell, so ending the process leaves no child holding the
  // output open.
  test::FFmpegStandIn ffmpeg("exec sleep 30\n");
  auto saved = deskTimes().probeRun;
  deskTimes().probeRun = 300ms;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(grabGrayMean({"-f", "lavfi", "-i", "x"}).ok);
  // Well above the 300 ms limit for slow machines, yet far below the 30 s sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  deskTimes().probeRun = saved;
}

}  // namespace
}  // namespace host::desktop
