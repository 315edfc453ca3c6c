// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "desktop/capture_cmd.h"
#include "desktop/capture_quality.h"
#include "desktop/desk_session.h"
#include "desktop/desk_times.h"
#include "desktop/encoder_pick.h"
#include "log_capture.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "posix/ffmpeg_standin.h"
#include "posix/xvfb.h"
#include "test_folder.h"
#include "video_probe.h"

namespace host::desktop {
namespace {

using namespace std::chrono_literals;

// Global because recordRestore is handed over as a plain function, which can carry no state of its
// own.
std::string lastRestored;
void recordRestore(const std::string& win) { lastRestored = win; }

// Captures of the shared Xvfb with the system ffmpeg; the encoder state fresh, software for speed.
class DeskSessionX : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so a machine without a display or ffmpeg
    // reports a skip, not a failure.
    std::string error;
    if (test::sharedTestDisplay(&error).empty()) GTEST_SKIP() << error;
    if (platform::findOnPath("ffmpeg").empty()) GTEST_SKIP() << "no ffmpeg";
    savedTimes_ = deskTimes();
    savedTools_ = options().tools;
    // Tools and data point to temporary folders, so a test neither reads nor changes the user's
    // own.
    options().tools = tools_.path();
    savedXdg_ = platform::getEnv("XDG_DATA_HOME").value_or("");
    platform::setEnv("XDG_DATA_HOME", data_.path());
    // The chosen encoder and capture method outlive a session, so a test that forced software or
    // fell back to gdigrab would otherwise decide how the next one runs.
    resetEncoderState();
    resetCaptureState();
    resetDeskQuality();
  }
  void TearDown() override {
    // Captures end before the settings go back, so none is still running when the timings and
    // folders change under it.
    for (auto& s : started_) {
      s->stopIntent();
      s->closed().waitFor(5s);
    }
    setRestoreWindow(nullptr);
    deskTimes() = savedTimes_;
    options().tools = savedTools_;
    platform::setEnv("XDG_DATA_HOME", savedXdg_);
    resetEncoderState();
    resetCaptureState();
  }
  // Keeps the session for TearDown. The checks here are EXPECT, since ASSERT can't be used in a
  // function that returns a value; a failure gives null and the caller asserts on it.
  deskSessionPtr start(const std::string& win) {
    deskRes res = getDesk(win);
    EXPECT_FALSE(res.err) << res.err.text();
    if (res.s) started_.push_back(res.s);
    return res.s;
  }
  // The first parameter-set and key-frame messages a viewer gets.
  std::vector<std::string> firstPicture(const viewerPtr& v, videoMsg* config, videoMsg* key) {
    // Allows 20 s in all but waits a second at a time, so the deadline is checked even when
    // nothing arrives.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline && !(*key)) {
      auto m = v->out.takeFor(1s);
      if (!m) continue;
      // Bit 1 of the first byte marks parameter sets and bit 2 a key frame; a key frame before any
      // parameter sets is passed over.
      if (((**m)[0] & 1) && !*config) *config = *m;
      if (((**m)[0] & 2) && *config) *key = *m;
    }
    if (!*config || !*key) return {};
    // Parameter sets go first, as a decoder can't start on the key frame without them.
    return {**config, **key};
  }

  test::TempFolder tools_, data_;
  deskTiming savedTimes_;
  std::string savedTools_, savedXdg_;
  std::vector<deskSessionPtr> started_;
};

TEST_F(DeskSessionX, WholeDesktopStreamsParameterSetsThenAKeyFrameThatDecode) {
  forceSoftwareEncoder("test", false);
  test::LogCapture log;
  auto s = start("");
  ASSERT_TRUE(s);
  EXPECT_TRUE(log.has("畫面分享開始 \"\" 1280x720"));
  auto v = newDeskViewer();
  s->addViewer(v);
  videoMsg config, key;
  auto messages = firstPicture(v, &config, &key);
  ASSERT_FALSE(messages.empty());
  // Bytes 1 to 4, after the flag byte, carry the time.
  EXPECT_EQ(config->substr(1, 4), key->substr(1, 4)) << "one access unit, one time";
  test::ProbedVideo video = test::probeVideo(messages);
  EXPECT_EQ(video.width, 1280) << video.report;
  EXPECT_EQ(video.height, 720) << video.report;

  // The same window gives the same session while it runs; after stopIntent() and the close, the
  // next call must make a new one.
  EXPECT_EQ(getDesk("").s, s) << "a second caller shares the running capture";
  s->stopIntent();
  ASSERT_TRUE(s->closed().waitFor(10s));
  auto again = start("");
  ASSERT_TRUE(again);
  EXPECT_NE(again, s) << "a closed session is never reused";
  // Stopping on purpose isn't taken as a failed capture, so the method stays.
  EXPECT_FALSE(usingGdigrab());
}

class XWindow {
 public:
  XWindow(int x, int y, unsigned w, unsigned h) : dpy_(XOpenDisplay(nullptr)) {
    // The border width is 0, so the picture is expected at exactly w × h.
    win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), x, y, w, h, 0, 0, 0xC04080);
    XMapWindow(dpy_, win_);
    // Waits until the server has made the window, because the capture looks it up by id from
    // outside this connection.
    XSync(dpy_, False);
  }
  ~XWindow() {
    XDestroyWindow(dpy_, win_);
    XCloseDisplay(dpy_);
  }
  std::string id() const { return "w" + std::to_string(win_); }

 private:
  Display* dpy_;
  Window win_;
};

// Follows one window from its first picture through a short absence of its viewer to the idle
// stop, which must report the window for restoring.
TEST_F(DeskSessionX, AWindowIsCapturedAtItsSizeAndPutBackWhenNobodyWatches) {
  forceSoftwareEncoder("test", false);
  XWindow window(40, 30, 320, 240);
  test::LogCapture log;
  auto s = start(window.id());
  ASSERT_TRUE(s);
  EXPECT_TRUE(log.has("畫面分享開始 \"" + window.id() + "\" 320x240"));
  auto v = newDeskViewer();
  s->addViewer(v);
  videoMsg config, key;
  test::ProbedVideo video = test::probeVideo(firstPicture(v, &config, &key));
  EXPECT_EQ(video.width, 320) << video.report;
  EXPECT_EQ(video.height, 240) << video.report;

  // Shortened so that the idle stop can be seen in a test.
  deskTimes().idleStop = 400ms;
  lastRestored.clear();
  setRestoreWindow(recordRestore);
  s->leave(v);
  std::this_thread::sleep_for(100ms);
  s->addViewer(v);  // back within the wait: no stop
  // Twice the idle time: had the viewer's return not cancelled the stop, the session would be
  // closed by now.
  std::this_thread::sleep_for(800ms);
  EXPECT_FALSE(s->closed().isSet());
  EXPECT_TRUE(lastRestored.empty());
  s->leave(v);
  ASSERT_TRUE(s->closed().waitFor(5s));
  // A stop for lack of viewers counts as intended, like one asked for by the host.
  EXPECT_TRUE(s->intended());
  // The restore may come shortly after the close, so it is given up to 100 × 20 ms = 2 s.
  for (int i = 0; i < 100 && lastRestored.empty(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(lastRestored, window.id());
}

// Every last viewer leaving starts the idle wait; phones that reconnect quickly start many. The waits are
// timers: the threads of the process do not grow with them.
TEST_F(DeskSessionX, QuickReconnectsLeaveNoThreadBehind) {
  forceSoftwareEncoder("test", false);
  auto s = start("");
  ASSERT_TRUE(s);
  auto v = newDeskViewer();
  s->addViewer(v);
  deskTimes().idleStop = 5s;
  auto threads = [] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
  };
  const size_t before = threads();
  for (int i = 0; i < 60; ++i) {
    s->leave(v);
    s->addViewer(v);
  }
  EXPECT_LE(threads(), before + 3) << "60 reconnects, " << threads() << " threads against " << before;
  EXPECT_FALSE(s->closed().isSet());
  deskTimes().idleStop = 200ms;
  s->leave(v);
  EXPECT_TRUE(s->closed().waitFor(10s)) << "the last wait still ends the capture";
}

TEST_F(DeskSessionX, ClosedOrMalformedWindowsAreRefused) {
  forceSoftwareEncoder("test", false);
  // The last id is 2^29. X resource ids keep their top three bits zero, so it is well formed but
  // can't belong to a window, and it gets the same answer as the malformed ones.
  for (std::string win : {"w0", "w", "x1", "w12a", "w99999999999", "w536870912"}) {
    deskRes res = getDesk(win);
    EXPECT_EQ(res.err.text(), "那個視窗已經關掉了") << win;
    EXPECT_FALSE(res.s);
  }
}

TEST_F(DeskSessionX, ACaptureDyingAtOnceSwitchesToGdiUnlessTheHostStoppedIt) {
  forceSoftwareEncoder("test", false);
  {
    // This capture is alive but sends no picture, so the host's stop is what tells it from a
    // failed one.
    test::FFmpegStandIn ffmpeg("sleep 1\n");
    auto s = start("");
    ASSERT_TRUE(s);
    s->stopIntent();
    ASSERT_TRUE(s->closed().waitFor(5s));
    // Gives a wrong change of method time to happen before it is ruled out.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(usingGdigrab());
  }
  test::FFmpegStandIn ffmpeg("exit 1\n");
  test::LogCapture log;
  auto s = start("");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->closed().waitFor(5s));
  // The change can come after the close, so its log line is awaited before the flag is read.
  ASSERT_TRUE(log.waitFor("ddagrab 抓不到畫面，改用 gdigrab"));
  EXPECT_TRUE(usingGdigrab());
}

TEST_F(DeskSessionX, PicturesWithoutKeyFramesSwitchToSoftwareAndStop) {
  // Hardware probes fail; the capture sends delimiters and non-IDR slices only.
  test::FFmpegStandIn ffmpeg(R"(case "$*" in *"-f null"*) exit 1;; esac
while :; do printf '\000\000\000\001\011\360\000\000\000\001\101\232\021'; sleep 0.05; done
)");
  // Short enough for the missing key frame to be noticed during the test.
  deskTimes().keyWatchdog = 300ms;
  test::LogCapture log;
  auto s = start("");
  ASSERT_TRUE(s);
  auto v = newDeskViewer();
  s->addViewer(v);
  ASSERT_TRUE(s->closed().waitFor(10s));
  // The watchdog's own stop counts as intended too, so the method isn't changed on top of the
  // encoder.
  EXPECT_TRUE(s->intended());
  EXPECT_TRUE(encSWActive());
  EXPECT_EQ(log.starting("電腦畫面編碼器改用 CPU（libx264）： 6 秒沒有關鍵幀").size(), 1u);
  EXPECT_EQ(v->out.size(), 0u) << "a joining viewer waits for a key frame that never came";
  EXPECT_FALSE(usingGdigrab()) << "video was seen: no method change";
}

TEST_F(DeskSessionX, KeyFramesKeepTheWatchdogQuiet) {
  test::FFmpegStandIn ffmpeg(R"(case "$*" in *"-f null"*) exit 1;; esac
while :; do printf '\000\000\000\001\011\360\000\000\000\001\145\210\021'; sleep 0.05; done
)");
  deskTimes().keyWatchdog = 300ms;
  auto s = start("");
  ASSERT_TRUE(s);
  // Five times the watchdog's limit, and the session must still be open.
  EXPECT_FALSE(s->closed().waitFor(1500ms));
  EXPECT_FALSE(encSWActive());
}

}  // namespace
}  // namespace host::desktop
