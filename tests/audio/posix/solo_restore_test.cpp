/*
 * Checks that emulators left muted by an earlier run get their sound back, using a sound server
 * and real player processes with chosen names. A test mutes the players, writes their process ids
 * to soloFile(), runs the restore and reads the mutes back from the server. Whatever the file
 * held, it must be gone afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/audio_times.h"
#include "audio/solo.h"
#include "audio/solo_file.h"
#include "core/options.h"
#include "log_capture.h"
#include "posix/pulse_server.h"
#include "posix/tone_player.h"
#include "test_folder.h"

namespace host {
namespace {

using namespace std::chrono_literals;

class SoloRestoreTest : public test::WithPulse<testing::Test> {
 protected:
  void SetUp() override {
    if (!startPulse()) GTEST_SKIP() << skipReason_;
    savedOptions_ = options();
    savedTimes_ = audioTimes();
    folder_.makeDirs("tool");
    // soloFile() lies beside the tools folder, so this subfolder puts the file directly into
    // folder_.
    options().tools = platform::joinPath(folder_.path(), "tool");
    audioTimes().restoreDelay = 400ms;
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when nothing was saved that could be put back.
    if (!pulse_) return;
    options() = savedOptions_;
    audioTimes() = savedTimes_;
  }
  std::unique_ptr<test::TonePlayer> playMuted(const std::string& name) {
    std::string err;
    auto p = test::TonePlayer::start(folder_.path(), name, &err);
    EXPECT_TRUE(p) << err;
    if (!p) return nullptr;
    // The stream appears some time after the process starts, and it can't be muted before.
    EXPECT_TRUE(pulse_->waitStream(p->pid()));
    EXPECT_TRUE(pulse_->setMute(p->pid(), true));
    return p;
  }
  // No answer from the server counts as not muted.
  bool muted(const std::unique_ptr<test::TonePlayer>& p) const { return pulse_->muted(p->pid()).value_or(false); }

  test::TempFolder folder_;
  test::LogCapture log_;

 private:
  Options savedOptions_;
  audioTiming savedTimes_;
};

TEST_F(SoloRestoreTest, TheMutesOfAnEarlierRunAreUndoneForEmulatorsOnly) {
  auto ld = playMuted("dnplayer.exe");
  auto mumu = playMuted("mumunxdevice.exe");
  auto browser = playMuted("chrome");  // its id was reused by a program the user muted
  ASSERT_TRUE(ld && mumu && browser);
  ASSERT_FALSE(platform::writeFile(soloFile(), encodeSoloFile({ld->pid(), mumu->pid(), browser->pid()})));
  EXPECT_EQ(platform::dirName(soloFile()), folder_.path());

  // Taken before the call, so the measured time can't come out shorter than the real delay.
  const auto start = std::chrono::steady_clock::now();
  startSoloRestore();
  // The 3 matches the number of ids in the file, although the browser stays muted.
  ASSERT_TRUE(log_.waitFor("已還原 3 個被靜音的模擬器聲音", 1, 5s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, audioTimes().restoreDelay) << "not before the delay";
  EXPECT_FALSE(muted(ld));
  EXPECT_FALSE(muted(mumu));
  EXPECT_TRUE(muted(browser));
  EXPECT_FALSE(platform::fileExists(soloFile()));
}

TEST_F(SoloRestoreTest, AnEmptyOrUnreadableFileIsDeletedWithoutTouchingTheMixer) {
  auto ld = playMuted("dnplayer.exe");
  ASSERT_TRUE(ld);
  // None of these yields an id: an id counts only when its value is true.
  for (const char* content : {"{}", "not json", R"({"1":false})"}) {
    ASSERT_FALSE(platform::writeFile(soloFile(), content));
    soloRestoreFile();
    EXPECT_FALSE(platform::fileExists(soloFile())) << content;
    EXPECT_TRUE(muted(ld)) << content;
  }
  soloRestoreFile();  // no file at all
  EXPECT_TRUE(log_.starting("已還原").empty());
}

}  // namespace
}  // namespace host
