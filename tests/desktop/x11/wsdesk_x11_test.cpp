// "/wsdesk" end to end: a phone's WebSocket on a loopback server, the shared Xvfb captured by Debian's
// ffmpeg (through a stand-in that records each run's arguments), input checked with the X tools and the
// events of test windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>

#include "base/json.h"
#include "core/options.h"
#include "crypto/sha256.h"
#include "desktop/capture_cmd.h"
#include "desktop/capture_quality.h"
#include "desktop/desk_handler.h"
#include "desktop/desk_replies.h"
#include "desktop/desk_times.h"
#include "desktop/encoder_pick.h"
#include "desktop/input.h"
#include "desktop/input_math.h"
#include "desktop/lock_state.h"
#include "desktop/window_fit.h"
#include "desktop/window_ops.h"
#include "desktop/windows_list.h"
#include "desktop/x11/keysyms.h"
#include "media/ffmpeg_sources.h"
#include "media/ffmpeg_tool.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "platform/system.h"
#include "posix/ffmpeg_standin.h"
#include "fake_rtc_stack.h"
#include "relay/phones.h"
#include "log_capture.h"
#include "test_folder.h"
#include "video_probe.h"
#include "ws_viewer.h"
#include "zip_writer.h"
// Xlib last: its macros (None, Bool, Status) clash with names above.
#include "posix/x_display_test.h"
#include "posix/x_test_window.h"

namespace host::desktop {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::run;
using test::TestWindow;
using test::ViewerClient;

std::string pointer() { return run("xdotool", {"getmouselocation"}); }
std::string clipboard() { return run("xclip", {"-selection", "clipboard", "-o"}); }

const std::string wholeScreenHello = R"({"t":"hello","video":true,"inj":true,"desk":true,"sw":1280,"sh":720})";

class WsDeskX : public test::XDisplayTest {
 protected:
  static void SetUpTestSuite() {
    // The routes a phone uses to pick a window, fit it and watch it.
    auto router = std::make_shared<net::Router>();
    router->add("/wsdesk", handleDesk);
    router->add("/api/windows", handleWindows);
    router->add("/api/winfit", handleWinFit);
    server_ = new net::TestServer([router](net::Response& w, net::Request& r) { router->serve(w, r); });
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    test::XDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (platform::findOnPath("ffmpeg").empty()) GTEST_SKIP() << "no ffmpeg";
    ffmpeg_ = std::make_unique<test::FFmpegStandIn>("exec \"$REAL_FFMPEG\" \"$@\"\n");
    savedTimes_ = deskTimes();
    deskTimes().idleStop = 200ms;      // each test starts its own capture
    deskTimes().viewerTick = 250ms;
    savedXdg_ = platform::getEnv("XDG_DATA_HOME").value_or("");
    platform::setEnv("XDG_DATA_HOME", data_.path());
    resetEncoderState();
    resetCaptureState();
    resetDeskQuality();
    forceSoftwareEncoder("test", false);  // no encoder probes: libx264 at once
  }
  void TearDown() override {
    if (!ffmpeg_) return test::XDisplayTest::TearDown();
    viewers_.clear();
    std::this_thread::sleep_for(400ms);  // past the idle stop of what the test started
    deskTimes() = savedTimes_;
    platform::setEnv("XDG_DATA_HOME", savedXdg_);
    if (savedSession_) platform::setEnv("XDG_SESSION_ID", *savedSession_);
    resetEncoderState();
    resetCaptureState();
    resetDeskQuality();
    ffmpeg_.reset();
    test::XDisplayTest::TearDown();
  }

  // Without a logind session the screen saver alone makes a locked screen without picture; it starts off.
  bool saverAloneLocks() {
    savedSession_ = platform::getEnv("XDG_SESSION_ID").value_or("");
    platform::setEnv("XDG_SESSION_ID", "");
    std::this_thread::sleep_for(1100ms);  // past the shared logind answer's second
    run("xset", {"s", "reset"});
    return eventually([] { return !lockedNoPicture(); }, 3s);
  }
  // Changes the clipboard and waits for the phone to get it: the viewer's ticks run, and one has just been.
  // When none came in 3 s, nothing.
  static std::optional<std::chrono::steady_clock::time_point> seeATick(ViewerClient& c) {
    const std::string marker = "tick " + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    run("xclip", {"-selection", "clipboard", "-i"}, marker);
    std::optional<std::string> text = c.nextText(3s);
    EXPECT_EQ(text.value_or("(none)"), deskClipMsg(marker));
    if (text != deskClipMsg(marker)) return std::nullopt;
    return std::chrono::steady_clock::now();
  }
  // A phone watching the whole screen, which types into the focused test window.
  ViewerClient* typingInto(TestWindow& w) {
    w.focus();
    w.drain();
    return connect("", wholeScreenHello);
  }

  // A phone on "/wsdesk" that acknowledges its video, as the app does; its greeting is checked and taken.
  ViewerClient* connect(const std::string& query, const std::string& hello) {
    auto c = ViewerClient::open(server_->wsUrl("/wsdesk" + query), true);
    EXPECT_TRUE(c);
    if (!c) return nullptr;
    auto first = c->nextText(20s);
    EXPECT_EQ(first.value_or("(none)"), hello);
    viewers_.push_back(std::move(c));
    return viewers_.back().get();
  }
  static std::string get(const std::string& target) {
    auto reply = net::httpDo({.url = server_->url(target), .timeout = 10s});
    EXPECT_TRUE(reply.ok()) << reply.err.text();
    return reply.ok() ? reply.value.body : "";
  }
  // Requests are carried out in order: once the pong is there, everything sent before it was.
  static void sync(ViewerClient& c) {
    c.send(R"({"t":"ping"})");
    EXPECT_EQ(c.nextText(10s).value_or("(none)"), deskPong);
  }
  // The same, passing over the clipboard texts the writer pushes meanwhile.
  static void syncPastClips(ViewerClient& c) {
    c.send(R"({"t":"ping"})");
    std::optional<std::string> text;
    while ((text = c.nextText(10s)) && text->rfind(R"({"t":"clip",)", 0) == 0) {
    }
    EXPECT_EQ(text.value_or("(none)"), deskPong);
  }

  static inline net::TestServer* server_ = nullptr;
  std::unique_ptr<test::FFmpegStandIn> ffmpeg_;
  std::vector<std::unique_ptr<ViewerClient>> viewers_;
  test::TempFolder data_;
  deskTiming savedTimes_;
  std::string savedXdg_;
  std::optional<std::string> savedSession_;
};

TEST_F(WsDeskX, GreetsWithTheScreenSizeStreamsDecodableVideoAndMovesThePointer) {
  ViewerClient* c = connect("", wholeScreenHello);
  ASSERT_TRUE(c);
  auto messages = test::collectVideo(*c, 2, 20s);
  ASSERT_FALSE(messages.empty());
  test::ProbedVideo video = test::probeVideo(messages);
  EXPECT_EQ(video.width, 1280) << video.report;
  EXPECT_EQ(video.height, 720) << video.report;

  c->send(R"({"t":"mm","x":0.5,"y":0.5})");
  sync(*c);
  EXPECT_EQ(pointer().rfind("x:639 y:359 ", 0), 0u) << pointer();
  c->send(R"({"t":"mrel","x":-100,"y":-50})");
  c->send(R"({"t":"mm","x":"bad"})");  // dropped whole: no move to 0
  sync(*c);
  EXPECT_EQ(pointer().rfind("x:539 y:309 ", 0), 0u) << pointer();
}

TEST_F(WsDeskX, AWindowTargetGetsClicksWheelAndFocusAndHeldKeysAreReleasedAtTheEnd) {
  TestWindow w(dpy_, "target", 200, 100, 400, 300), other(dpy_, "other", 700, 100, 300, 200);
  w.drain();
  ViewerClient* c = connect("?win=" + w.winId(), R"({"t":"hello","video":true,"inj":true,"desk":true,"sw":400,"sh":300})");
  ASSERT_TRUE(c);
  c->send(R"({"t":"md","x":0.5,"y":0.5})");
  c->send(R"({"t":"mu","x":0.5,"y":0.5})");
  c->send(R"({"t":"wheel","x":0.5,"y":0.5,"d":-120})");
  sync(*c);
  XEvent ev;
  ASSERT_TRUE(w.next(ButtonPressMask, &ev));
  EXPECT_EQ(ev.xbutton.button, 1u);
  EXPECT_NEAR(ev.xbutton.x, 200, 1);
  EXPECT_NEAR(ev.xbutton.y, 150, 1);
  ASSERT_TRUE(w.next(ButtonReleaseMask, &ev));
  EXPECT_EQ(ev.xbutton.button, 1u);
  ASSERT_TRUE(w.next(ButtonPressMask, &ev));
  EXPECT_EQ(ev.xbutton.button, 5u);
  EXPECT_EQ(foregroundWindow(), w.id()) << "a press brings its window to the front";

  // Behind another window, the target gets its keys posted; the front stays where it is.
  other.focus();
  w.drain();
  c->send(R"({"t":"kd","k":"a"})");
  sync(*c);
  ASSERT_TRUE(w.next(KeyPressMask, &ev));
  EXPECT_TRUE(ev.xkey.send_event);
  EXPECT_EQ(XLookupKeysym(&ev.xkey, 0), static_cast<KeySym>(XK_a));
  EXPECT_FALSE(w.next(KeyReleaseMask, &ev, 300ms)) << "still held while the phone is there";
  viewers_.clear();  // the phone leaves without "ku"
  ASSERT_TRUE(w.next(KeyReleaseMask, &ev, 5s));
  EXPECT_EQ(XLookupKeysym(&ev.xkey, 0), static_cast<KeySym>(XK_a));
  EXPECT_EQ(foregroundWindow(), other.id());
}

TEST_F(WsDeskX, ClipboardIsSetFromThePhoneAndChangesOnThePcArePushed) {
  ViewerClient* c = connect("", wholeScreenHello);
  ASSERT_TRUE(c);
  c->send(R"({"t":"clip_set","text":"剪貼簿 test"})");
  sync(*c);
  EXPECT_EQ(clipboard(), "剪貼簿 test");

  run("xclip", {"-selection", "clipboard", "-i"}, "x");
  auto start = std::chrono::steady_clock::now();
  std::optional<std::string> text;
  // The phone's own text may come back first: the host saw its clipboard change.
  while ((text = c->nextText(2s)) && *text != R"({"t":"clip","text":"x"})") {
  }
  EXPECT_EQ(text.value_or("(none)"), R"({"t":"clip","text":"x"})");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  c->send(R"({"t":"clip_get"})");
  EXPECT_EQ(c->nextText().value_or("(none)"), R"({"t":"clip","text":"x"})");
}

TEST_F(WsDeskX, AViewOnlyPhoneGetsVideoAndPongButActsOnNothing) {
  setPhones({{.K = "watcher", .Name = "看的手機", .Role = "view"}});
  sendMouse(kMouseMove, 0, 0.1, 0.1);
  const std::string before = pointer();
  run("xclip", {"-selection", "clipboard", "-i"}, "before");
  ViewerClient* c = connect("?k=watcher", wholeScreenHello);
  ASSERT_TRUE(c);
  EXPECT_FALSE(test::collectVideo(*c, 0, 20s).empty());
  for (const char* request :
       {R"({"t":"mm","x":0.9,"y":0.9})", R"({"t":"md","x":0.9,"y":0.9})", R"({"t":"kd","k":"a"})",
        R"({"t":"text","text":"typed"})", R"({"t":"clip_set","text":"after"})", R"({"t":"q","n":1})",
        R"({"t":"swenc"})", R"({"t":"clip_get"})"})
    c->send(request);
  sync(*c);
  EXPECT_EQ(pointer(), before);
  EXPECT_EQ(clipboard(), "before");
  EXPECT_FALSE(deskLowQ());
  run("xclip", {"-selection", "clipboard", "-i"}, "changed");
  // Several ticks: no clipboard, and the capture was never restarted.
  auto end = std::chrono::steady_clock::now() + 1500ms;
  while (auto text = c->nextText(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())))
    ADD_FAILURE() << "sent to a view-only phone: " << *text;
  EXPECT_FALSE(c->waitEnded(10ms));
  setPhones({});
}

TEST_F(WsDeskX, LowQualityRestartsTheCaptureOnceAtTheLowBitrate) {
  ViewerClient* c = connect("", wholeScreenHello);
  ASSERT_TRUE(c);
  c->send(R"({"t":"q","n":1})");
  EXPECT_EQ(c->nextText(10s).value_or("(none)"), deskVideoEnded);
  EXPECT_TRUE(c->waitEnded(5s));

  ViewerClient* again = connect("", wholeScreenHello);
  ASSERT_TRUE(again);
  // The stand-in notes its arguments once its shell runs, a moment after the start. (The first capture may
  // be one an earlier suite left running, started without the stand-in.)
  std::vector<std::string> runs;
  ASSERT_TRUE(eventually([&] {
    runs = ffmpeg_->runs();
    return !runs.empty() && runs.back().find("-b:v 3M") != std::string::npos;
  }, 5s)) << (runs.empty() ? "no capture" : runs.back());
  again->send(R"({"t":"q","n":1})");  // within the gap between switches: nothing
  sync(*again);
  EXPECT_FALSE(again->nextText(1s));
  EXPECT_FALSE(again->waitEnded(10ms));
  EXPECT_EQ(ffmpeg_->runs().size(), runs.size());
}

TEST_F(WsDeskX, APhoneListsFitsAndRestoresAWindowAndItsViewerFollows) {
  // The replaced capture's idle stop puts the window back when nobody watches it again by then.
  deskTimes().idleStop = 5s;
  TestWindow w(dpy_, "視窗 fit", 30, 50, 500, 400);
  const std::string listed = get("/api/windows");
  EXPECT_NE(listed.find(R"({"id":")" + w.winId() + R"(","title":"視窗 fit","exe":"host_tests","w":500,"h":400})"),
            std::string::npos)
      << listed;
  ViewerClient* c = connect("?win=" + w.winId(), R"({"t":"hello","video":true,"inj":true,"desk":true,"sw":500,"sh":400})");
  ASSERT_TRUE(c);

  setPhones({{.K = "watcher", .Name = "看的手機", .Role = "view"}});
  EXPECT_EQ(get("/api/winfit?k=watcher&win=" + w.winId() + "&aspect=2"), R"({"ok":false,"msg":"只能看"})");
  setPhones({});
  EXPECT_EQ(get("/api/winfit?win=" + w.winId() + "&aspect=2"), "{\"ok\":true}\n");
  EXPECT_NE(run("xwininfo", {"-id", std::to_string(w.id())}).find("-geometry 1280x640+0+40"), std::string::npos);
  EXPECT_EQ(c->nextText(10s).value_or("(none)"), deskVideoEnded);
  EXPECT_TRUE(c->waitEnded(5s));
  ViewerClient* refit = connect("?win=" + w.winId(), R"({"t":"hello","video":true,"inj":true,"desk":true,"sw":1280,"sh":640})");
  ASSERT_TRUE(refit);

  EXPECT_EQ(get("/api/winfit?win=" + w.winId() + "&restore=1"), "{\"ok\":true}\n");
  EXPECT_NE(run("xwininfo", {"-id", std::to_string(w.id())}).find("-geometry 500x400+30+50"), std::string::npos);
  EXPECT_EQ(get("/api/winfit?win=" + w.winId() + "&restore=1"), "{\"ok\":false}\n");
}

TEST_F(WsDeskX, AScreenLockHeldTwoTicksIsShownAndTheUnlockRestartsTheCapture) {
  ASSERT_TRUE(saverAloneLocks()) << "the screen saver stays on";
  ViewerClient* c = connect("", wholeScreenHello);
  ASSERT_TRUE(c);
  // The viewer's checks start a moment after the greeting: a lock before them is shown from the start.
  ASSERT_TRUE(seeATick(*c));
  test::LogCapture log;
  run("xset", {"s", "activate"});
  // Two roads show a lock: the ticks (the warning, then the lock state once two ticks agree), or the capture
  // ending while locked (the lock state, then the warning); which one runs depends on the capture.
  std::multiset<std::string> shown{c->nextText(5s).value_or("(none)"), c->nextText(5s).value_or("(none)")};
  EXPECT_EQ(shown, (std::multiset<std::string>{deskWarnMsg(lockedScreenWarning()), std::string(deskLockedOn)}));
  const bool byTicks = log.waitFor("電腦螢幕鎖定：遠端暫時看不到畫面", 1, 2s);
  run("xset", {"s", "reset"});
  std::vector<std::string> after;
  while (auto text = c->nextText(5s)) after.push_back(*text);
  if (byTicks) {
    EXPECT_EQ(after, (std::vector<std::string>{deskWarnMsg(""), std::string(deskLockedOff), deskWarnMsg("")}));
    EXPECT_TRUE(log.waitFor("電腦已解鎖：重開抓畫面", 1, 5s));
    EXPECT_TRUE(log.waitFor("桌面分享結束", 1, 5s)) << "the capture stops for a fresh one";
    EXPECT_EQ(log.count("電腦螢幕鎖定：遠端暫時看不到畫面"), 1u) << "shown once";
  } else {
    EXPECT_EQ(after, (std::vector<std::string>{std::string(deskLockedOff)}));
    EXPECT_TRUE(log.waitFor("電腦已解鎖：手機重連後重開抓畫面", 1, 5s));
  }
  EXPECT_TRUE(c->waitEnded(5s));
}

// The phone's keys as this connection reads them: its first look-up loads the keyboard map.
std::vector<KeySym> keysyms(std::u32string_view typed) {
  std::vector<KeySym> out;
  for (char32_t cp : typed) out.push_back(x11::charKeysym(cp));
  return out;
}

TEST_F(WsDeskX, TextAndCombosFromThePhoneReachTheFocusedWindow) {
  TestWindow w(dpy_, "typing", 0, 0, 300, 200);
  ViewerClient* c = typingInto(w);
  ASSERT_TRUE(c);
  const std::u32string typed = U"h\u00E9llo \u4E16\u754C\U0001F600";
  test::KeyReader reader(dpy_, w.id(), typed.size(), 200ms);
  c->send(R"({"t":"text","text":"héllo 世界😀"})");
  EXPECT_EQ(reader.keys(), keysyms(typed));
  w.drain();
  c->send(R"({"t":"combo","keys":["ctrl","a"]})");
  sync(*c);
  XEvent ev;
  ASSERT_TRUE(w.next(KeyPressMask, &ev));
  EXPECT_EQ(XLookupKeysym(&ev.xkey, 0), static_cast<KeySym>(XK_Control_L));
  ASSERT_TRUE(w.next(KeyPressMask, &ev));
  EXPECT_EQ(XLookupKeysym(&ev.xkey, 0), static_cast<KeySym>(XK_a));
  EXPECT_FALSE(ev.xkey.send_event) << "injected, not posted";
}

TEST_F(WsDeskX, ASixthSamePasteWithinTenSecondsSetsNothingSendsNoCtrlVAndIsLoggedOnce) {
  TestWindow w(dpy_, "paste", 0, 0, 300, 200);
  ViewerClient* c = typingInto(w);
  ASSERT_TRUE(c);
  test::LogCapture log;
  const std::string text = "貼上 " + w.winId();  // not what an earlier case pasted
  const std::string paste = R"({"t":"clip_set","b":"paste","text":")" + text + R"("})";
  auto ctrlVs = [&] {
    int n = 0;
    XEvent ev;
    while (w.next(KeyPressMask, &ev, 300ms)) n += XLookupKeysym(&ev.xkey, 0) == XK_v;
    return n;
  };
  for (int i = 0; i < 5; ++i) c->send(paste);
  syncPastClips(*c);
  EXPECT_EQ(ctrlVs(), 5);
  EXPECT_EQ(clipboard(), text);

  run("xclip", {"-selection", "clipboard", "-i"}, "other");
  ASSERT_TRUE(eventually([] { return clipboard() == "other"; }));
  c->send(paste);
  c->send(paste);  // the seventh is refused silently
  syncPastClips(*c);
  EXPECT_EQ(ctrlVs(), 0);
  EXPECT_EQ(clipboard(), "other");
  EXPECT_EQ(log.count("貼上太頻繁（10 秒內同一段字超過 5 次），先擋掉：\"" + text + "\""), 1u);
}

TEST_F(WsDeskX, TheSoftwareEncoderRequestRestartsTheCaptureOnceAndIsNotRemembered) {
  // Hardware encoders fail their probe at once, so the capture runs on a probed, not a forced, libx264.
  ffmpeg_.reset();
  ffmpeg_ = std::make_unique<test::FFmpegStandIn>(
      test::encoderStandInScript("h264_nvenc h264_qsv h264_amf h264_mf", ""));
  resetEncoderState();
  auto captures = [this] {
    auto runs = ffmpeg_->runs();
    return std::count_if(runs.begin(), runs.end(), [](const std::string& r) { return r.find("x11grab") != std::string::npos; });
  };
  test::LogCapture log;
  ViewerClient* c = connect("", wholeScreenHello);
  ASSERT_TRUE(c);
  ASSERT_TRUE(eventually([&] { return captures() == 1; }, 5s));
  c->send(R"({"t":"swenc"})");
  EXPECT_EQ(c->nextText(10s).value_or("(none)"), deskVideoEnded);
  EXPECT_TRUE(c->waitEnded(5s));

  ViewerClient* again = connect("", wholeScreenHello);
  ASSERT_TRUE(again);
  EXPECT_TRUE(eventually([&] { return captures() == 2; }, 5s));
  again->send(R"({"t":"swenc"})");  // in software mode already: nothing
  sync(*again);
  EXPECT_FALSE(again->nextText(1s));
  EXPECT_FALSE(again->waitEnded(10ms));
  EXPECT_EQ(captures(), 2);
  EXPECT_EQ(log.starting("電腦畫面編碼器暫時改用 CPU（libx264，到電腦端重開為止）： 手機回報畫面解不出來").size(), 1u);
  EXPECT_FALSE(platform::fileExists(encSWFile()));
}

TEST_F(WsDeskX, ALockFlickerSeenByOneTickShowsTheWarningButNoLock) {
  deskTimes().viewerTick = 1000ms;  // the product's tick
  ASSERT_TRUE(saverAloneLocks()) << "the screen saver stays on";
  ViewerClient* c = connect("", wholeScreenHello);
  ASSERT_TRUE(c);
  test::LogCapture log;
  // The flicker, shorter than a second, spans the tick after the one seen.
  const auto seen = seeATick(*c);
  ASSERT_TRUE(seen);
  const auto tick = *seen;
  std::this_thread::sleep_until(tick + 600ms);
  run("xset", {"s", "activate"});
  EXPECT_TRUE(eventually([] { return lockedNoPicture(); }, 300ms)) << "a real lock, if a short one";
  std::this_thread::sleep_until(tick + 1400ms);
  run("xset", {"s", "reset"});
  ASSERT_TRUE(eventually([] { return !lockedNoPicture(); }, 1s));
  ASSERT_LT(std::chrono::steady_clock::now() - tick, 1600ms) << "too slow a machine for a short flicker";

  std::vector<std::string> shown;
  const auto end = tick + 2600ms;  // past the tick after the flicker
  while (auto text = c->nextText(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())))
    shown.push_back(*text);
  // The tick inside the flicker shows the warning row and the next one clears it; the lock itself needs two.
  EXPECT_EQ(shown, (std::vector<std::string>{deskWarnMsg(lockedScreenWarning()), deskWarnMsg("")}));
  EXPECT_FALSE(log.has("電腦螢幕鎖定：遠端暫時看不到畫面"));
  EXPECT_FALSE(c->waitEnded(10ms));
}

// The media tool as a download: a script (longer than a broken download may be) running the stand-in.
TEST_F(WsDeskX, WhileTheToolIsDownloadedThePhoneGetsItsProgressThenTheGreeting) {
  std::string tool = "#!/bin/sh\nexec '" + platform::findOnPath("ffmpeg") + "' \"$@\"\n# " +
                     std::string(media::kFFmpegMinSize, 'x') + "\n";
  const std::string zip = test::storedZip({{"ffmpeg-test/bin/ffmpeg.exe", tool}});
  net::TestServer downloads([&zip](net::Response& w, net::Request&) {
    w.setHeader("Content-Length", std::to_string(zip.size()));
    w.writeHeader(200);
    for (size_t at = 0; at < zip.size(); at += 65536) {
      if (w.write(std::string_view(zip).substr(at, 65536))) return;
      std::this_thread::sleep_for(60ms);
    }
  });
  const auto savedSources = media::ffSources();
  const std::string savedPath = platform::getEnv("PATH").value_or("");
  test::TempFolder noTools;
  platform::setEnv("PATH", noTools.path());  // neither the stand-in nor the system's: only the download
  deskTimes().prepTick = 100ms;
  const std::string digest = crypto::toHex(crypto::sha256(zip).value);
  struct Row {
    std::string sha256, greeting;
  } rows[] = {
      // First the refused archive, which leaves no tool behind.
      {std::string(64, '0'),
       R"({"t":"hello","video":false,"err":"電腦畫面元件（ffmpeg）下載失敗，請確認網路後再試：檔案驗證失敗"})"},
      {digest, wholeScreenHello},
  };
  for (const Row& r : rows) {
    media::ffSources() = {{downloads.url("/ffmpeg.zip"), r.sha256, ""}};
    auto c = ViewerClient::open(server_->wsUrl("/wsdesk"), true);
    ASSERT_TRUE(c);
    std::vector<int> pcts;
    std::optional<std::string> text;
    const std::string prep = R"({"t":"prep","pct":)";
    while ((text = c->nextText(20s)) && text->rfind(prep, 0) == 0 && text->back() == '}')
      pcts.push_back(std::stoi(text->substr(prep.size())));
    EXPECT_EQ(text.value_or("(none)"), r.greeting);
    EXPECT_GE(pcts.size(), 3u);
    EXPECT_TRUE(std::is_sorted(pcts.begin(), pcts.end()));
    EXPECT_TRUE(std::any_of(pcts.begin(), pcts.end(), [](int p) { return p > 0 && p < 100; }));
    EXPECT_LE(pcts.empty() ? 0 : pcts.back(), 100);
    viewers_.push_back(std::move(c));
  }
  platform::setEnv("PATH", savedPath);
  media::ffSources() = savedSources;
}

// An offer as a phone sends it, with the ICE password that must stay out of the log.
const std::string kOffer = "v=0\r\na=ice-ufrag:Qx9z\r\na=ice-pwd:9fJ2kLm4Np6Qr8St0Uv2Wx\r\nm=application 9\r\n";
std::string offerMsg() { return jsonWrite(Json{{"t", "rtc-offer"}, {"sdp", kOffer}}); }

TEST_F(WsDeskX, AnOfferIsAnsweredAndTheTrackCarriesVideoAndTheDataChannelRequests) {
  test::ScopedFakeRtc fake;
  ViewerClient* c = connect("", wholeScreenHello);
  ASSERT_TRUE(c);
  c->send(offerMsg());
  EXPECT_EQ(c->nextText(10s).value_or("(none)"), R"({"sdp":"answer to 1","t":"rtc-answer"})");
  EXPECT_EQ(fake.stack->offers(), std::vector<std::string>{kOffer});
  auto first = fake.stack->latest();
  ASSERT_TRUE(first);

  first->data(R"({"t":"ping"})");
  EXPECT_EQ(c->nextText(10s).value_or("(none)"), deskPong) << "the reply goes out on the WebSocket";
  sendMouse(kMouseMove, 0, 0.1, 0.1);
  first->data(R"({"t":"mm","x":0.5,"y":0.5})");
  first->data(R"({"t":"ping"})");
  EXPECT_EQ(c->nextText(10s).value_or("(none)"), deskPong);
  EXPECT_EQ(pointer().rfind("x:639 y:359 ", 0), 0u) << pointer();

  // Once connected, the first sample is a key frame that carries its parameter sets.
  first->state("connected");
  ASSERT_TRUE(eventually([&] { return !first->samples().empty(); }, 10s));
  const std::string key = first->samples().front().data;
  EXPECT_EQ(key.substr(0, 5), std::string("\0\0\0\1\x67", 5)) << "starts with the SPS";
  EXPECT_NE(key.find(std::string("\0\0\0\1\x65", 5)), std::string::npos) << "holds an IDR slice";

  c->send(offerMsg());
  EXPECT_EQ(c->nextText(10s).value_or("(none)"), R"({"sdp":"answer to 2","t":"rtc-answer"})");
  EXPECT_TRUE(first->closed()) << "a second offer replaces the first peer";
  auto second = fake.stack->latest();
  EXPECT_FALSE(second->closed());
  second->data(R"({"t":"ping"})");
  EXPECT_EQ(c->nextText(10s).value_or("(none)"), deskPong);

  viewers_.clear();
  EXPECT_TRUE(eventually([&] { return second->closed(); }, 5s)) << "closed when the phone leaves";
}

TEST_F(WsDeskX, AFailedNegotiationIsLoggedWithoutTheOfferAndSendsNothing) {
  test::ScopedFakeRtc fake;
  fake.stack->failWith("could not parse " + kOffer);
  ViewerClient* c = connect("", wholeScreenHello);
  ASSERT_TRUE(c);
  test::LogCapture log;
  c->send(offerMsg());
  sync(*c);  // the pong is the first text: no answer came
  EXPECT_TRUE(log.has("WebRTC 失敗: could not parse (SDP)")) << log.text();
  EXPECT_EQ(log.text().find("9fJ2kLm4Np6Qr8St0Uv2Wx"), std::string::npos);
  EXPECT_FALSE(c->waitEnded(10ms)) << "the viewer keeps its WebSocket video";
}

TEST_F(WsDeskX, AViewOnlyPhoneMayNegotiateButItsDataChannelRequestsActOnNothing) {
  test::ScopedFakeRtc fake;
  setPhones({{.K = "watcher", .Name = "看的手機", .Role = "view"}});
  TestWindow w(dpy_, "typed into", 100, 100, 300, 200);
  w.focus();
  w.drain();
  sendMouse(kMouseMove, 0, 0.1, 0.1);
  const std::string before = pointer();
  ViewerClient* c = connect("?k=watcher", wholeScreenHello);
  ASSERT_TRUE(c);
  c->send(offerMsg());
  EXPECT_EQ(c->nextText(10s).value_or("(none)"), R"({"sdp":"answer to 1","t":"rtc-answer"})");
  auto conn = fake.stack->latest();
  ASSERT_TRUE(conn);
  conn->data(R"({"t":"md","x":0.9,"y":0.9})");
  conn->data(R"({"t":"text","text":"typed"})");
  conn->data(R"({"t":"ping"})");
  EXPECT_EQ(c->nextText(10s).value_or("(none)"), deskPong);
  EXPECT_EQ(pointer(), before);
  XEvent ev;
  EXPECT_FALSE(w.next(KeyPressMask | ButtonPressMask, &ev, 500ms)) << "nothing typed or clicked";
  setPhones({});
}

}  // namespace
}  // namespace host::desktop
