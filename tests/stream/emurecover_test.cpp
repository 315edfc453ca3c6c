/*
 * Checks how encoder errors and repeated video resets switch a device to the software encoder, and
 * how that choice is stored and used. Errors and resets are noted per serial, directly or through
 * server lines; enough of them inside a time window turn the switch on and write it to a JSON file
 * in the data folder. emuEncoderArgs then turns the switch into encoder arguments and a bit rate.
 * The state in memory is shared by the whole process, so the fixture clears it before and after
 * each test.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/json.h"
#include "core/options.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "stream/emurecover.h"
#include "stream/timing.h"
#include "test_folder.h"

namespace host {
namespace {

// Points the data folder at a fresh folder and forgets the in-memory encoder state.
class EmuRecoverTest : public testing::Test {
 protected:
  void SetUp() override {
    // Both variables are redirected, so the data folder lands in the temporary folder whichever of
    // them the platform reads.
    for (const char* var : {"XDG_DATA_HOME", "LOCALAPPDATA"}) {
      saved_.push_back({var, platform::getEnv(var)});
      platform::setEnv(var, platform::joinPath(folder_.path(), "data"));
    }
    // Has to follow the redirection: choices still in memory from an earlier test would otherwise
    // hide the fresh folder.
    swEncForget();
    timing_ = streamTimes();
  }
  // Puts the times back that a test may have shortened. A variable that was not set before comes
  // back as an empty string.
  void TearDown() override {
    streamTimes() = timing_;
    for (const auto& [var, value] : saved_) platform::setEnv(var, value.value_or(""));
    swEncForget();
  }
  // Reads the file itself, not the state in memory, and gives a null value when there is no file,
  // so a missing file never equals an expected object.
  Json savedFile() const {
    auto text = platform::readFile(swEncPath());
    if (!text.ok()) return Json();
    return jsonRead(text.value).value;
  }

  test::TempFolder folder_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  streamTiming timing_;
};

TEST_F(EmuRecoverTest, SwEncJsonLivesInTheDataFolder) {
  EXPECT_EQ(swEncPath(), platform::joinPath(platform::appDataDir(), "swenc.json"));
  // The folder name is capitalised only where programs have a file suffix.
  EXPECT_EQ(platform::baseName(platform::appDataDir()), platform::exeSuffix[0] ? "Corvane" : "corvane");
}

TEST_F(EmuRecoverTest, TwoEncoderErrorsWithinTheWindowSwitchAndAreRemembered) {
  streamTimes().encErrWindow = std::chrono::milliseconds(300);
  EXPECT_FALSE(noteEncErr("127.0.0.1:5555"));
  std::this_thread::sleep_for(std::chrono::milliseconds(350));  // the first error left the window
  // Counts as a first error again, since the one before it is 350 ms old and the window is 300 ms.
  // The next call is then the second inside the window and switches.
  EXPECT_FALSE(noteEncErr("127.0.0.1:5555"));
  EXPECT_FALSE(swEncOn("127.0.0.1:5555"));
  EXPECT_TRUE(noteEncErr("127.0.0.1:5555"));
  EXPECT_TRUE(swEncOn("127.0.0.1:5555"));
  EXPECT_FALSE(noteEncErr("127.0.0.1:5555")) << "already switched";
  EXPECT_EQ(savedFile(), Json::parse(R"({"127.0.0.1:5555":true})"));
  // A later process reads it back.
  swEncForget();
  EXPECT_TRUE(swEncOn("127.0.0.1:5555"));
  EXPECT_FALSE(swEncOn("127.0.0.1:5557"));
}

// The first four resets report nothing and the fifth reports the switch.
TEST_F(EmuRecoverTest, FiveResetsSwitchAndEmptyTheHistory) {
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(noteReset("A")) << i;
  EXPECT_TRUE(noteReset("A"));
  EXPECT_TRUE(swEncOn("A"));
  // Switched off again so that a second run of five can be reported. Had the earlier resets been
  // kept, the next one would already switch.
  swEncSet("A", false);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(noteReset("A")) << "history emptied at the fifth, " << i;
  EXPECT_TRUE(noteReset("A"));
  streamTimes().resetWindow = std::chrono::milliseconds(200);
  swEncSet("B", false);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(noteReset("B"));
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  // The fifth reset in number, but the only one within the last 200 ms.
  EXPECT_FALSE(noteReset("B")) << "the four earlier resets left the window";
}

TEST_F(EmuRecoverTest, SwitchingOffForgetsTheErrorHistoryAndRewritesTheFile) {
  EXPECT_FALSE(noteEncErr("X"));
  swEncSet("X", true);
  swEncSet("Y", true);
  EXPECT_EQ(savedFile(), Json::parse(R"({"X":true,"Y":true})"));
  // A device that is switched off is dropped from the file, not stored as false.
  swEncSet("X", false);
  EXPECT_EQ(savedFile(), Json::parse(R"({"Y":true})"));
  // The error noted at the start would make this one the second, had switching off not cleared it.
  EXPECT_FALSE(noteEncErr("X")) << "one further error does not switch it back";
}

TEST_F(EmuRecoverTest, UnreadableFileCountsAsEmpty) {
  platform::makeDirs(platform::appDataDir());
  platform::writeFile(swEncPath(), "{not json");
  EXPECT_FALSE(swEncOn("X"));
  // The next change writes a whole new file over the broken one.
  swEncSet("X", true);
  EXPECT_EQ(savedFile(), Json::parse(R"({"X":true})"));
}

TEST_F(EmuRecoverTest, ServerLinesThatSwitchOrNot) {
  deviceFields ld{.Index = 1, .Name = "ld", .Serial = "LD1"};
  deviceFields mumu{.Index = 301, .Name = "mumu", .Serial = "MU1"};
  deviceFields phone{.Index = 100, .Name = "phone", .Serial = "PH1", .Phone = true};
  // Six resets each, one more than it takes to switch, and still neither of these two devices may
  // switch.
  for (int i = 0; i < 6; ++i) {
    reactToServerLine(nullptr, mumu, "[server] WARN: Video capture reset");
    reactToServerLine(nullptr, phone, "Video capture reset");
  }
  EXPECT_FALSE(swEncOn("MU1"));
  EXPECT_FALSE(swEncOn("PH1"));
  for (int i = 0; i < 5; ++i) reactToServerLine(nullptr, ld, "Video capture reset");
  EXPECT_TRUE(swEncOn("LD1"));

  // Two differently worded encoder errors add up for the same serial, and two are enough.
  reactToServerLine(nullptr, phone, "java.lang.IllegalStateException");
  reactToServerLine(nullptr, phone, "ERROR: Capture/encoding error: x");
  EXPECT_TRUE(swEncOn("PH1")) << "encoder errors count for every device";

  EXPECT_FALSE(noSwEnc("LD1"));
  // Marks the software encoder as missing for this serial only; the choice stored for the device
  // is a separate matter.
  reactToServerLine(nullptr, ld, "[server] ERROR: Video encoder 'c2.android.avc.encoder' for h264 not found");
  EXPECT_TRUE(noSwEnc("LD1"));
  reactToServerLine(nullptr, mumu, "file not found");
  EXPECT_FALSE(noSwEnc("MU1")) << "needs the word encoder";
}

TEST_F(EmuRecoverTest, EncoderArgumentsFollowTheChoice) {
  options().bitrate = 6000000;
  deviceFields d{.Index = 0, .Name = "ld", .Serial = "HW"};
  encoderChoice hw = emuEncoderArgs(d);
  EXPECT_TRUE(hw.args.empty());
  EXPECT_EQ(hw.bitRate, 6000000);
  // With no adb to ask for the API level, the older encoder name is used.
  options().tools = folder_.path();
  // The serial is set by hand, so no errors have to be noted first.
  swEncSet("HW", true);
  encoderChoice sw = emuEncoderArgs(d);
  EXPECT_EQ(sw.args, std::vector<std::string>{"video_encoder=OMX.google.h264.encoder"});
  // Six tenths of the 6000000 set above.
  EXPECT_EQ(sw.bitRate, 3600000);
  reactToServerLine(nullptr, d, "Video encoder 'OMX.google.h264.encoder' for h264 not found");
  // Nothing here switched the serial off, so the noted lack of the encoder has to outweigh the
  // stored choice.
  encoderChoice back = emuEncoderArgs(d);
  EXPECT_TRUE(back.args.empty()) << "a device without the software encoder stays on hardware";
  EXPECT_EQ(back.bitRate, 6000000);
  // The fixture restores times and environment but not the options, so the test resets them
  // itself.
  options() = Options();
}

}  // namespace
}  // namespace host
