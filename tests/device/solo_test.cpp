/*
 * Plays tones from several processes into a sound server and checks which streams are muted while
 * a client listens on /wsaudio with a solo index. The players are started first, because the
 * simulated emulators are described by their process ids. Opening a listener starts the muting,
 * which happens in repeated passes, so the tests poll for it. Dropping the listener undoes it, and
 * the log line about the restore tells the tests when the mute states can be read directly.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "audio/audio_handler.h"
#include "audio/audio_hub.h"
#include "audio/audio_times.h"
#include "audio/solo_file.h"
#include "core/registry.h"
#include "emulators/ld.h"
#include "log_capture.h"
#include "net/server_fixture.h"
#include "posix/pulse_server.h"
#include "posix/tone_player.h"
#include "sim_fixture.h"
#include "test_folder.h"
#include "ws_viewer.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// Tests the condition before the clock, so one that already holds succeeds whatever the limit. The
// return can come later than the limit by one 20 ms sleep plus the time done() takes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 2s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Emulator players and a browser playing into a sound server of the suite's own, with the simulated LDPlayer
// and MuMu reporting the players' real process ids: LDPlayer 0's window is "kept", LDPlayer 1's virtual
// machine is "box", MuMu 0 is "mumu"; "premuted" is another LDPlayer window that the user muted.
class SoloTest : public test::WithPulse<test::SimTest> {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, but TearDown still runs, hence its check of pulse_.
    if (!startPulse()) GTEST_SKIP() << skipReason_;
    kept_ = play("dnplayer.exe");
    box_ = play("ldboxheadless.exe");
    mumu_ = play("mumunxdevice.exe");
    chrome_ = play("chrome");
    premuted_ = play("dnplayer.exe");
    // A mute applies to a player's stream, so each stream must exist before setMute() below or a
    // listener's pass can find it.
    for (auto* p : {&kept_, &box_, &mumu_, &chrome_, &premuted_}) ASSERT_TRUE(*p && pulse_->waitStream((*p)->pid()));
    ASSERT_TRUE(pulse_->setMute(premuted_->pid(), true));
    // scenario() dereferences kept_, box_ and mumu_, so the players have to be running before the
    // base class sets up.
    SimTest::SetUp();
    savedTimes_ = audioTimes();
    audioTimes().soloPass = 300ms;
    audioTimes().idleStop = 300ms;
  }
  void TearDown() override {
    if (!pulse_) return;
    // The listeners' capture ends before the suite's sound server does.
    eventually([] {
      std::lock_guard lock(desktopAudio().mu);
      return !desktopAudio().running;
    }, 5s);
    SimTest::TearDown();
    audioTimes() = savedTimes_;
  }

  // Instance 1 gets a box_pid but no window pid, so it can be muted only if virtual machine
  // processes are looked at too.
  std::string scenario() const override {
    // Instance 0's virtual machine is played by this test program, which has no stream of its own.
    return R"({"ldplayer":[{"index":0,"running":true,"pid":)" + std::to_string(kept_->pid()) +
           R"(,"box_pid":)" + std::to_string(::getpid()) + R"(},{"index":1,"running":true,"box_pid":)" + std::to_string(box_->pid()) +
           R"(}],"mumu":[{"index":0,"running":true,"pid":)" + std::to_string(mumu_->pid()) + "}]}";
  }

  std::unique_ptr<test::TonePlayer> play(const std::string& name) {
    std::string err;
    auto p = test::TonePlayer::start(players_.path(), name, &err);
    EXPECT_TRUE(p) << err;
    return p;
  }
  // A player whose mute state can't be read counts as not muted.
  bool muted(const std::unique_ptr<test::TonePlayer>& p) const { return pulse_->muted(p->pid()).value_or(false); }
  // The listener lasts as long as the returned client; resetting the pointer is how a test leaves.
  // The false turns off the client's acknowledgements.
  std::unique_ptr<test::ViewerClient> listen(const std::string& solo) {
    return test::ViewerClient::open(server_.wsUrl("/wsaudio?solo=" + solo), false);
  }
  std::string file() const { return platform::readFile(soloFile()).value; }
  // Encodes the expected process ids with encodeSoloFile() itself, so a comparison with file()
  // checks which ids are stored and not the text format.
  std::string fileOf(std::initializer_list<const test::TonePlayer*> players) const {
    pidSet pids;
    for (const auto* p : players) pids.insert(p->pid());
    return encodeSoloFile(pids);
  }

  // Members are destroyed in reverse order, so this folder outlives the players started from it.
  test::TempFolder players_;
  std::unique_ptr<test::TonePlayer> kept_, box_, mumu_, chrome_, premuted_;
  test::LogCapture log_;
  net::TestServer server_{[](net::Response& w, net::Request& r) { handleAudio(w, r); }};
  audioTiming savedTimes_;
};

TEST_F(SoloTest, WatchingOneLDPlayerMutesTheOtherEmulatorsUntilTheListenerLeaves) {
  // Set before refreshFromLD(), whose discovery has to reach the simulated manager.
  mumuManagerPath = sim->mumuManager();
  refreshFromLD();  // as "/api/list" does: MuMu's process id into the registry
  // MuMu instance 0 is device 300 in the registry.
  auto mumuDev = getDev(300);
  ASSERT_TRUE(mumuDev);
  ASSERT_EQ(mumuDev->fields.mumuPid, int(mumu_->pid()));

  auto listener = listen("0");
  ASSERT_TRUE(listener);
  EXPECT_TRUE(eventually([&] { return muted(box_) && muted(mumu_); })) << "within one pass";
  EXPECT_FALSE(muted(kept_));
  EXPECT_FALSE(muted(chrome_));
  EXPECT_TRUE(muted(premuted_));
  // The file names the streams that the solo itself muted. premuted_ is missing from it because it
  // was muted before the listener came.
  EXPECT_TRUE(eventually([&] { return file() == fileOf({box_.get(), mumu_.get()}); })) << file();
  EXPECT_TRUE(log_.has("只聽模擬器 0（保留 pid " + pidSetText({kept_->pid(), std::uint32_t(::getpid())}) + "）"));

  // Muting is not a single step at the start: a later pass, 300 ms apart here, finds the new
  // player and adds it to the file.
  auto late = play("ldboxheadless.exe");
  ASSERT_TRUE(late && pulse_->waitStream(late->pid()));
  EXPECT_TRUE(eventually([&] { return muted(late); })) << "a player started later";
  EXPECT_TRUE(eventually([&] { return file() == fileOf({box_.get(), mumu_.get(), late.get()}); })) << file();

  listener.reset();
  // Three are restored: box_, mumu_ and late. The line is logged after the unmuting, so the checks
  // below need no polling.
  ASSERT_TRUE(log_.waitFor("停止只聽模擬器 0，已還原 3 台", 1, 5s));
  EXPECT_FALSE(muted(box_));
  EXPECT_FALSE(muted(mumu_));
  EXPECT_FALSE(muted(late));
  EXPECT_TRUE(muted(premuted_)) << "the user's own mute stays";
  EXPECT_FALSE(platform::fileExists(soloFile()));
}

TEST_F(SoloTest, AMuMuInstanceWithoutAProcessIdKeepsNothing) {
  // No discovery ran: the registry knows no process id for MuMu 0.
  auto listener = listen("300");
  ASSERT_TRUE(listener);
  EXPECT_TRUE(eventually([&] { return muted(kept_) && muted(box_) && muted(mumu_); }));
  EXPECT_FALSE(muted(chrome_));
  // With an empty kept set no emulator is spared, so kept_, box_ and mumu_ make up the three
  // restored below.
  EXPECT_TRUE(log_.waitFor("只聽模擬器 300（保留 pid map[]）"));
  listener.reset();
  ASSERT_TRUE(log_.waitFor("停止只聽模擬器 300，已還原 3 台", 1, 5s));
  EXPECT_FALSE(muted(kept_) || muted(box_) || muted(mumu_));
  EXPECT_TRUE(muted(premuted_));
}

TEST_F(SoloTest, APhoneOrAnUnreadableIndexTouchesNothing) {
  // 150 is the phone's index; the other two don't parse as an index, "5.0" included although its
  // value is whole.
  for (const char* solo : {"150", "x", "5.0"}) {
    auto listener = listen(solo);
    ASSERT_TRUE(listener);
    ASSERT_TRUE(listener->nextText());  // the hello
    std::this_thread::sleep_for(700ms);  // two passes' time
    EXPECT_FALSE(muted(kept_) || muted(box_) || muted(mumu_) || muted(chrome_)) << solo;
    EXPECT_FALSE(platform::fileExists(soloFile())) << solo;
  }
  EXPECT_TRUE(log_.starting("只聽模擬器").empty());
  EXPECT_TRUE(muted(premuted_));
}

}  // namespace
}  // namespace host
