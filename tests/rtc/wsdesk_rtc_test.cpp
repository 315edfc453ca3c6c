// "/wsdesk" with WebRTC end to end: the host program (-dev) captures an Xvfb display and answers chromium's
// offer; the page must decode the desktop's pictures at their full size.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "base/strings.h"
#include "posix/xvfb.h"
#include "rtc_fixture.h"
#include "webrtc/rtc_stack.h"
#include "posix/free_port.h"

namespace host::test {
namespace {

using namespace std::chrono_literals;

// Tries one real TCP connection and drops it at once; true means that something is listening.
bool accepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

class wsdeskRtc : public rtcTest {};

TEST_F(wsdeskRtc, ChromiumPlaysTheDesktopOverWebRtc) {
  const std::string dir = std::string(CORVANE_SOURCE_DIR) + "/tests/browser";
  if (!std::filesystem::exists("/usr/bin/chromium")) GTEST_SKIP() << "chromium is not installed";
  if (platform::findOnPath("node").empty()) GTEST_SKIP() << "node is not installed";
  if (!std::filesystem::exists(dir + "/node_modules/playwright-core"))
    GTEST_SKIP() << "playwright-core is not installed (npm ci --prefix tests/browser)";
  if (platform::findOnPath("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
  // The host program is linked with the same stack: without one it refuses every offer, and only then may the
  // page's offer go unanswered.
  const webrtc::rtcBackend backend = webrtc::makeRtcBackend();
  if (!backend.stack) GTEST_SKIP() << "this build has no WebRTC: " << backend.err;
  std::string error;
  auto xvfb = Xvfb::start("1280x720x24", &error);
  ASSERT_TRUE(xvfb) << error;

  const int port = freeLoopbackPort();
  platform::ProcessSpec hostCmd;
  hostCmd.program = "env";
  hostCmd.args = {"DISPLAY=" + xvfb->display(), CORVANE_HOST_PROGRAM, "-dev", "-listen",
                  "127.0.0.1:" + std::to_string(port)};
  hostCmd.output = platform::OutputMode::Discard;
  hostCmd.endWithHost = true;
  hostCmd.killTree = true;
  auto hostRun = platform::startProcess(hostCmd);
  ASSERT_TRUE(hostRun.ok()) << hostRun.err.text();
  auto stopHost = [&] {
    hostRun.value->kill();
    hostRun.value->wait();
  };
  for (int i = 0; i < 200 && !accepts(port); ++i) std::this_thread::sleep_for(50ms);

  platform::ProcessSpec browser;
  browser.program = "node";
  browser.args = {dir + "/wsdesk_rtc.js", std::to_string(port)};
  browser.workDir = dir;
  browser.output = platform::OutputMode::OutputOnly;
  auto run = platform::runProcess(browser, std::chrono::seconds(120));
  stopHost();
  ASSERT_TRUE(run.ok()) << run.err.text();
  auto lines = split(run.value.out, '\n', false);
  ASSERT_FALSE(lines.empty()) << "the page reported nothing";
  auto result = jsonRead(lines.back());
  ASSERT_TRUE(result.ok()) << lines.back();
  const Json& r = result.value;
  ASSERT_EQ(r.value("t", ""), "result") << lines.back();
  EXPECT_GE(r.value("framesDecoded", 0), 10) << lines.back();
  EXPECT_EQ(r.value("frameWidth", 0), 1280) << lines.back();
  EXPECT_EQ(r.value("frameHeight", 0), 720) << lines.back();
}

}  // namespace
}  // namespace host::test
