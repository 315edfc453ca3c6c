/*
 * Checks two behaviours over time: keyboard, foreground app and clipboard changes reach a viewer
 * as long as there is one, and emulators opened together start one after the other. The tests
 * change the simulated device by posting to it and then wait for the matching message. The quiet
 * phase without viewers is measured by counting the device's shell commands.
 */
#include "stream_test_base.h"

namespace host {
namespace {

using namespace std::chrono_literals;

class StreamWatchTest : public test::StreamSimTest {
 protected:
  // The keyboard poll leaves this command in the device's shell log, so an unchanged count means
  // that no poll ran.
  int dumpsysRuns(const std::string& serial) const {
    int n = 0;
    for (const auto& c : device(serial)["shell"])
      if (c.get<std::string>().find("dumpsys input_method") != std::string::npos) ++n;
    return n;
  }
};

TEST_F(StreamWatchTest, KeyboardAndForegroundChangesReachViewersOnlyWhileWatched) {
  // Set before the viewer opens, so that its first report already has these values.
  sim->post("/device?serial=127.0.0.1:5555", R"({"ime":false,"fg":"com.example.game"})");
  auto v = viewer("i=0");
  ASSERT_TRUE(v);
  EXPECT_TRUE(receivesText(*v, R"({"t":"ime","on":false,"pkg":"com.example.game"})"))
      << "the one-time state of a new viewer";
  EXPECT_TRUE(receivesText(*v, R"({"t":"fg","pkg":"com.example.game"})"));
  sim->post("/device?serial=127.0.0.1:5555", R"({"ime":true})");
  EXPECT_TRUE(receivesText(*v, R"({"t":"ime","on":true,"pkg":"com.example.game"})"));
  sim->post("/device?serial=127.0.0.1:5555", R"({"clipboard":"從手機"})");
  EXPECT_TRUE(receivesText(*v, R"({"t":"clip","text":"從手機"})"));
  // The pushed text was consumed by the check above, so a second copy can only be the answer to
  // this request.
  v->send(R"({"t":"clip_get"})");
  EXPECT_TRUE(receivesText(*v, R"({"t":"clip","text":"從手機"})"));

  // Raised before the viewer leaves. With the fixture's 400 ms the session would end by itself,
  // and the missing polls would prove nothing.
  streamTimes().idleEnd = 60s;  // the session stays, without viewers
  v.reset();
  auto s = getDev(0)->dev->sess;
  for (int i = 0; i < 100; ++i) {
    std::lock_guard lock(s->mu);
    if (s->viewers.empty()) break;
  }
  std::this_thread::sleep_for(500ms);  // a poll in flight ends
  int before = dumpsysRuns("127.0.0.1:5555");
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(dumpsysRuns("127.0.0.1:5555"), before) << "no ADB command while nobody watches";
  // The session is still open, so the polling stopped for lack of viewers and not because the
  // session ended.
  EXPECT_FALSE(s->closed.isSet());
}

class StaggerSimTest : public test::StreamSimTest {
 protected:
  std::string scenario() const override {
    return R"({"ldplayer":[{"index":0,"running":true},{"index":1,"running":true}],"phones":[]})";
  }
};

TEST_F(StaggerSimTest, TwoEmulatorsOpenedTogetherStartOneAfterTheOther) {
  platform::setEnv("CORVANE_EMU_STAGGER", "1");
  streamTimes().gateGap = 700ms;
  // The fixture registers instance 0 alone; the second emulator has to be added before it can be
  // opened.
  putDev({.Index = 1, .Name = "雷電模擬器-1", .Serial = "127.0.0.1:5557", .LDRunning = true, .LDSeen = true});
  std::chrono::steady_clock::time_point hello[2];
  std::thread opens[2];
  std::unique_ptr<test::ViewerClient> viewers[2];
  for (int i = 0; i < 2; ++i)
    opens[i] = std::thread([&, i] {
      viewers[i] = viewer("i=" + std::to_string(i));
      if (viewers[i] && viewers[i]->nextText(10s)) hello[i] = std::chrono::steady_clock::now();
    });
  for (auto& t : opens) t.join();
  platform::setEnv("CORVANE_EMU_STAGGER", "");
  ASSERT_TRUE(viewers[0] && viewers[1]);
  // Either emulator may get through first, so the difference is taken in whichever direction is
  // positive.
  auto gap = hello[0] > hello[1] ? hello[0] - hello[1] : hello[1] - hello[0];
  EXPECT_GE(gap, streamTimes().gateGap) << "the second start waited for the first picture and the gap";
}

}  // namespace
}  // namespace host
