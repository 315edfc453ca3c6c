// The Windows program end to end: host.exe under wine against the device simulator, checked from Linux.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/json.h"
#include "base/strings.h"
#include "byte_patterns.h"
#include "media/image_codec.h"
#include "net/http_client.h"
#include "platform/system.h"
#include "sim_queries.h"
#include "video_probe.h"
#include "wine_host.h"
#include "ws_viewer.h"

namespace host::test {
namespace {

using namespace std::chrono_literals;

// One host.exe for the whole suite: starting wine and its prefix is the slow part. The tests run in the order
// written; the device list comes first, before any test has connected or powered an instance.
class WineHostTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // Held as a plain pointer and deleted in TearDownTestSuite, so that wine is stopped at the end
    // of the suite and not during static destruction.
    wine = WineHost::start(&error).release();
    // Allocated just for a failed start; SetUp then shows it for each test.
    if (!wine) startError = new std::string(error);
  }
  static void TearDownTestSuite() {
    delete wine;
    wine = nullptr;
  }
  // The message is evaluated only when the assertion fails, so startError is not touched while it
  // is null.
  void SetUp() override { ASSERT_TRUE(wine) << *startError; }
  void TearDown() override {
    // The log covers the whole run so far, including what earlier tests caused.
    if (HasFailure()) std::cerr << "host.exe log:\n" << wine->log() << "\n";
  }

  static net::HttpReply call(const std::string& method, const std::string& target, const std::string& body = "") {
    auto reply = net::httpDo({method, wine->url(target), {}, body, 120s});
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a reply.
    EXPECT_TRUE(reply.ok()) << method << " " << target << ": " << reply.err.text();
    return reply.value;
  }
  static bool requested(const std::string& prefix) {
    // rfind with position 0 matches at the start of the request only, so a prefix found further in
    // does not count.
    for (const auto& r : simRequests(wine->sim()))
      if (r.rfind(prefix, 0) == 0) return true;
    return false;
  }

  static WineHost* wine;
  static std::string* startError;
};

WineHost* WineHostTest::wine = nullptr;
std::string* WineHostTest::startError = nullptr;

// The body is compared as a whole, so field order and the final line break count too. Instance 1
// is still off here, which holds only until the power test below starts it.
TEST_F(WineHostTest, DeviceListIsTheLinuxBuildsOne) {
  auto reply = call("GET", "/api/list");
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  EXPECT_EQ(reply.body,
            "{\"ok\":true,\"list\":["
            R"({"i":0,"name":"雷電模擬器","on":true,"ag":true,"agV":true},)"
            R"({"i":1,"name":"雷電模擬器-1","on":false,"ag":false,"agV":false},)"
            R"({"i":100,"name":"📱 Pixel 7","on":true,"ag":true,"agV":true,"phone":true}]})"
            "\n");
  // The names came from the GBK output of ldconsole.exe, the running instance's address was checked against
  // netstat.exe, and the phone was found through adb.exe: each through the host's pipes.
  EXPECT_FALSE(consoleRuns(wine->sim(), "ldconsole").empty());
  auto netstat = consoleRuns(wine->sim(), "netstat");
  ASSERT_FALSE(netstat.empty()) << "host.exe ran wine's own netstat, not the simulated one";
  EXPECT_EQ(netstat[0], (std::vector<std::string>{"-ano", "-p", "TCP"}));
  EXPECT_TRUE(requested("host:devices-l"));
  EXPECT_TRUE(requested("host:connect:127.0.0.1:5555"));
  EXPECT_FALSE(requested("host:connect:127.0.0.1:5557")) << "the stopped instance is not probed";
}

TEST_F(WineHostTest, ViewerIsGreetedGetsVideoThatDecodesAndTouchesReachTheDevice) {
  auto v = ViewerClient::open(wine->wsUrl("/ws?i=0"), true);
  ASSERT_TRUE(v);
  // When no message comes in time, the empty string fails to parse and the next assertion stops
  // the test.
  auto hello = jsonRead(v->nextText(60s).value_or(""));
  ASSERT_TRUE(hello.ok());
  EXPECT_EQ(hello.value["t"], "hello");
  EXPECT_EQ(hello.value["video"], true) << hello.value.dump();
  EXPECT_EQ(hello.value["sw"], 720);
  EXPECT_EQ(hello.value["sh"], 1280);
  auto video = collectVideo(*v, 10, 20s);
  // Twelve is one configuration, one key frame and ten deltas. The configuration is not a picture,
  // so the decoded count below needs to reach just 11.
  ASSERT_GE(video.size(), 12u) << "configuration, key frame and deltas";
  ProbedVideo probed = probeVideo(video);
  EXPECT_EQ(probed.width, 720) << probed.report;
  EXPECT_EQ(probed.height, 1280);
  EXPECT_GE(probed.frames, 11);

  // Positions are fractions of the screen, from 0 to 1; the device gets pixels.
  v->send(R"({"t":"d","p":7,"x":0.5,"y":0.25})");
  v->send(R"({"t":"u","p":7,"x":0.5,"y":0.25})");
  Json touches = Json::array();
  // The touches pass through host.exe, so they arrive some time after send(). Up to 100 tries with
  // 50ms pauses give them at least five seconds.
  for (int i = 0; i < 100 && touches.size() < 2; ++i) {
    // Started afresh in each round, since the log is read again and the same touch would otherwise
    // be counted twice.
    touches = Json::array();
    for (const auto& m : simControlLog(wine->sim(), "127.0.0.1:5555"))
      if (m["type"] == 2) touches.push_back(m["hex"]);
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(touches.size(), 2u);
  // Pointer 7 sits at x = 0.5 * 720 = 360 (0x168) and y = 0.25 * 1280 = 320 (0x140), followed by
  // the screen size 720 (0x2d0) by 1280 (0x500).
  EXPECT_EQ(touches[0], "02" "00" "0000000000000007" "00000168" "00000140" "02d0" "0500" "ffff" "0000000000000000");
  // The second byte tells the two apart: 00 for the touch down, 01 for the release.
  EXPECT_EQ(touches[1].get<std::string>().substr(0, 4), "0201");
}

TEST_F(WineHostTest, ScreenshotIsA240WideJpeg) {
  auto shot = call("GET", "/shot?i=0&w=240");
  EXPECT_EQ(shot.status, 200);
  EXPECT_EQ(shot.header("Content-Type"), "image/jpeg");
  auto picture = decodePicture(shot.body);
  ASSERT_TRUE(picture.ok()) << picture.err.text();
  EXPECT_EQ(picture.value.width, 240);
  // The proportions of the 720 by 1280 screen are kept: 1280 * 240 / 720 is 426.67, which comes
  // out as 426.
  EXPECT_EQ(picture.value.height, 426);
}

TEST_F(WineHostTest, PushedFileWithQuoteAndChineseNamePullsBackByteForByte) {
  const std::string data = everyByte(1000);
  auto pushed = call("POST", "/api/push?i=100&name=it%27s%20%E6%AA%94%E6%A1%88.bin", data);
  // The name is percent-encoded in the request and has to arrive on the device with its quote,
  // space and Chinese characters intact.
  EXPECT_EQ(pushed.body, R"({"ok":true,"path":"/sdcard/Download/it's 檔案.bin","size":256000})");
  // The folder is asked for by its Chinese name, 下載, and has to lead to the same /sdcard/Download
  // the push wrote to.
  auto pulled = call("GET", "/api/pull?i=100&dir=%E4%B8%8B%E8%BC%89&name=it%27s%20%E6%AA%94%E6%A1%88.bin");
  EXPECT_EQ(pulled.status, 200);
  EXPECT_EQ(pulled.body.size(), data.size());
  // Compared inside EXPECT_TRUE so that a failure does not print 256000 bytes of binary data.
  EXPECT_TRUE(pulled.body == data) << "the pulled bytes differ";
}

TEST_F(WineHostTest, ApkUploadIsInstalledWithPm) {
  const std::string apk = "PK\x03\x04" + std::string(5000, 'a');
  // The size is the 4 bytes of the signature plus 5000 of filler. The upper-case extension must be
  // accepted as well.
  EXPECT_EQ(call("POST", "/api/apk?i=100&name=Game.APK", apk).body, R"({"ok":true,"size":5004})");
  // The phone speaks shell protocol v2: the service is "shell,v2,raw:" then the command.
  EXPECT_TRUE(requested("shell,v2,raw:pm 'install' '-r' '/data/local/tmp/"));
  // Expects one installed package in total, so another test that installs on this phone would
  // change the count.
  EXPECT_EQ(simDevice(wine->sim(), "SIMPHONE01")["installed"].size(), 1u);
}

TEST_F(WineHostTest, PowerStartsTheStoppedInstance) {
  // Leaves instance 1 running for the tests after this one, as the simulator is shared by the
  // suite.
  EXPECT_EQ(call("POST", "/api/power", R"({"i":1,"op":"on"})").body, R"({"ok":true})");
  auto runs = consoleRuns(wine->sim(), "ldconsole");
  // Searched for among all the runs, because earlier requests have already called ldconsole for
  // other things.
  EXPECT_NE(std::find(runs.begin(), runs.end(), std::vector<std::string>{"launch", "--index", "1"}), runs.end());
  EXPECT_EQ(simDevice(wine->sim(), "127.0.0.1:5557")["running"], true);
}

// The stand-ins themselves under wine: adb.exe answers as the real Linux client does.
TEST_F(WineHostTest, AdbStandinUnderWineAnswersLikeTheRealClient) {
  std::string adbExe = wine->windowsBuild() + "/standins/adb.exe";
  std::string port = std::to_string(wine->sim().adbPort());
  struct Case {
    std::vector<std::string> args;
  } cases[] = {{{"devices", "-l"}},
               {{"-s", "SIMPHONE01", "shell", "getprop", "ro.build.version.sdk"}},
               {{"-s", "SIMPHONE01", "exec-out", "screencap", "-p"}},
               {{"-s", "NOSUCHDEVICE", "get-state"}}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-P", port};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto real = wine->sim().adb(c.args);
    // Output is kept separate so that standard error can be compared by itself, which matters for
    // the unknown device.
    auto standin = wine->runWindows(adbExe, args, true);
    ASSERT_TRUE(standin.ok()) << standin.err.text();
    EXPECT_EQ(standin.value.exitStatus, real.exitCode) << c.args.back();
    // The screenshot is binary, so a failure shows no more than the first 300 bytes.
    EXPECT_TRUE(standin.value.out == real.out) << c.args.back() << ":\n" << standin.value.out.substr(0, 300);
    EXPECT_EQ(standin.value.err, real.err) << c.args.back();
  }
}

// The console stand-ins under wine give the bytes of the Linux console scripts (GBK with CRLF from ldconsole)
// and their exit codes.
TEST_F(WineHostTest, ConsoleStandinsUnderWineGiveTheLinuxScriptsOutput) {
  struct Case {
    std::string linuxProgram;
    std::vector<std::string> args;
  } cases[] = {{wine->sim().ldPath() + "/ldconsole", {"list2"}},
               {wine->sim().ldPath() + "/ldconsole", {"isrunning", "--index", "0"}},
               {wine->sim().ldPath() + "/ldconsole", {"frobnicate"}},
               {wine->sim().mumuManager(), {"info", "-v", "all"}},
               {wine->sim().mumuManager(), {"control", "-v", "7", "launch"}},
               {wine->sim().binDir() + "/netstat", {"-ano", "-p", "TCP"}}};
  for (const auto& c : cases) {
    auto expected = platform::runProcess({.program = c.linuxProgram, .args = c.args,
                                          .output = platform::OutputMode::Separate});
    // The .exe lies beside the Linux program under the same name, where prepareTools put it, so
    // adding the extension is enough.
    auto got = wine->runWindows(c.linuxProgram + ".exe", c.args, true);
    ASSERT_TRUE(expected.ok() && got.ok());
    // Without this, two programs that both printed nothing would count as equal.
    EXPECT_FALSE(got.value.out.empty()) << c.linuxProgram;
    EXPECT_TRUE(got.value.out == expected.value.out) << c.linuxProgram << " " << c.args[0] << ":\n" << got.value.out;
    EXPECT_EQ(got.value.exitStatus, expected.value.exitStatus) << c.linuxProgram << " " << c.args[0];
  }
}

// The Windows ffmpeg.exe in the tools folder runs under wine and encodes H.264 that decodes on Linux.
TEST_F(WineHostTest, WindowsFfmpegEncodesH264) {
  TempFolder out;
  std::string file = out.path() + "/lavfi.h264";
  // wine accepts a Linux path for the program it starts, but the output file is opened by
  // ffmpeg.exe itself and needs the Z: form.
  auto run = wine->runWindows(wine->sim().toolsDir() + "/ffmpeg.exe",
                              {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                               "testsrc=size=320x240:rate=10", "-frames:v", "10", "-c:v", "libx264", "-f", "h264",
                               WineHost::windowsPath(file)});
  ASSERT_TRUE(run.ok()) << run.err.text();
  EXPECT_EQ(run.value.exitStatus, 0) << run.value.out;
  // The fields are codec, width and decoded frames; ten frames were asked for with -frames:v, and
  // all ten must decode.
  EXPECT_EQ(probeStreams(file, "codec_name,width,nb_read_frames"), "h264,320,10\n");
}

// GDI capture (gdigrab) of wine's own desktop, as the desktop pipeline will run it: inside a wine virtual
// desktop on the suite's X display it gives the desktop's size and a picture that is not black.
TEST_F(WineHostTest, WindowsFfmpegCapturesTheWineDesktop) {
  TempFolder out;
  std::string file = out.path() + "/desktop.h264";
  // Given in Windows form here, because explorer, itself a Windows program, is what starts ffmpeg.
  std::string ffmpeg = WineHost::windowsPath(wine->sim().toolsDir() + "/ffmpeg.exe");
  auto run = wine->runWindows("explorer", {"/desktop=corvane,1024x600", ffmpeg, "-hide_banner", "-loglevel", "error",
                                           "-f", "gdigrab", "-framerate", "10", "-i", "desktop", "-frames:v", "10",
                                           "-c:v", "libx264", "-f", "h264", WineHost::windowsPath(file)});
  ASSERT_TRUE(run.ok()) << run.err.text();
  // The recorded file is the evidence: its size must be that of the virtual desktop named above,
  // not the 1280x800 of the X display. The exit status is not checked.
  EXPECT_EQ(probeStreams(file, "width,height,nb_read_frames"), "1024,600,10\n") << run.value.out;
  // The Linux ffmpeg measures the brightest luma value of the first frame and prints it to its
  // log, hence the info level and the combined output.
  platform::ProcessSpec stats{.program = "ffmpeg",
                              .args = {"-v", "info", "-i", file, "-vf",
                                       "signalstats,metadata=print:key=lavfi.signalstats.YMAX", "-frames:v", "1", "-f",
                                       "null", "-"},
                              .output = platform::OutputMode::Combined};
  auto measured = platform::runProcess(stats, 30s);
  ASSERT_TRUE(measured.ok());
  auto at = measured.value.out.find("YMAX=");
  ASSERT_NE(at, std::string::npos) << measured.value.out;
  // Skips the five characters of "YMAX="; stoi then stops at the first character that is not a
  // digit. Black has a luma of about 16 in ordinary video, so a value over 100 means something
  // bright was drawn.
  EXPECT_GT(std::stoi(measured.value.out.substr(at + 5)), 100) << "the captured desktop is black";
}

// The desktop over WebRTC from the Windows program: chromium on the Linux side joins "/wsdesk" of host.exe,
// offers, and must decode the wine desktop's pictures at the size the host greets with. The UDP sockets of
// host.exe are Linux sockets under wine, on the machine's own addresses; chromium may gather loopback too, for
// a machine with no other address.
TEST_F(WineHostTest, ChromiumPlaysTheDesktopOverWebRtc) {
  const std::string dir = std::string(CORVANE_SOURCE_DIR) + "/tests/browser";
  if (!std::filesystem::exists("/usr/bin/chromium")) GTEST_SKIP() << "chromium is not installed";
  if (platform::findOnPath("node").empty()) GTEST_SKIP() << "node is not installed";
  if (!std::filesystem::exists(dir + "/node_modules/playwright-core"))
    GTEST_SKIP() << "playwright-core is not installed (npm ci --prefix tests/browser)";
  int width = 0, height = 0;  // the wine desktop's: an earlier case may have made it a virtual desktop
  {
    // The capture's first start under wine fails over from ddagrab (which wine's ffmpeg.exe lacks) to gdigrab,
    // ending that first share: a WebSocket viewer takes that turn, so the WebRTC one starts on the share that stays.
    auto warm = ViewerClient::open(wine->wsUrl("/wsdesk"), true);
    ASSERT_TRUE(warm);
    auto hello = jsonRead(warm->nextText(60s).value_or(""));
    ASSERT_TRUE(hello.ok());
    ASSERT_EQ(hello.value.value("t", ""), "hello") << hello.value.dump();
    width = hello.value.value("sw", 0);
    height = hello.value.value("sh", 0);
    ASSERT_GT(width, 0) << hello.value.dump();
    auto settled = [&] {
      return warm->videoMessages() >= 3 || wine->log().find("改用 gdigrab") != std::string::npos;
    };
    for (int i = 0; i < 300 && !settled(); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(settled()) << "the wine desktop's capture neither sent pictures nor failed over";
  }
  platform::ProcessSpec browser{.program = "node",
                                .args = {dir + "/wsdesk_rtc.js", std::to_string(wine->port()), R"({"loopback":true})"},
                                .output = platform::OutputMode::OutputOnly};
  browser.workDir = dir;
  auto run = platform::runProcess(browser, 120s);
  ASSERT_TRUE(run.ok()) << run.err.text();
  auto lines = split(run.value.out, '\n', false);
  ASSERT_FALSE(lines.empty()) << "the page reported nothing";
  auto result = jsonRead(lines.back());
  ASSERT_TRUE(result.ok()) << lines.back();
  const Json& r = result.value;
  if (r.value("t", "") == "noanswer" && wine->log().find("不支援 WebRTC") != std::string::npos)
    GTEST_SKIP() << "this Windows build has no WebRTC stack";
  ASSERT_EQ(r.value("t", ""), "result") << lines.back();
  EXPECT_GE(r.value("framesDecoded", 0), 10) << lines.back();
  EXPECT_EQ(r.value("frameWidth", 0), width) << lines.back();
  EXPECT_EQ(r.value("frameHeight", 0), height) << lines.back();
}

}  // namespace
}  // namespace host::test
