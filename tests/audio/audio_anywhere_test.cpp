// What must hold on any machine, whatever sound system it has (none, a real one, wine's).
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <thread>

#include "audio/audio_handler.h"
#include "audio/audio_hub.h"
#include "audio/audio_times.h"
#include "audio/mixer.h"
#include "audio/solo.h"
#include "base/strings.h"
#include "core/options.h"
#include "log_capture.h"
#include "net/server_fixture.h"
#include "platform/system.h"
#include "test_folder.h"
#include "ws_viewer.h"

namespace host {
namespace {

using namespace std::chrono_literals;

std::uint32_t ownPid() {
#ifdef _WIN32
  return std::uint32_t(GetCurrentProcessId());
#else
  return std::uint32_t(getpid());
#endif
}

TEST(AudioAnywhere, TheProgramNameOfAProcess) {
  auto self = platform::executablePath();
  ASSERT_TRUE(self.ok());
  // exeName is expected to give the bare file name in lower case, so the full path is reduced the
  // same way.
  EXPECT_EQ(exeName(ownPid()), toLower(platform::baseName(self.value)));
  // The test counts on no process having this id; the answer is then an empty name.
  EXPECT_EQ(exeName(0xFFFFFFF0u), "");
}

TEST(AudioAnywhere, WithoutFfmpegTheSocketClosesRightAfterTheUpgrade) {
  test::TempFolder empty;
  Options saved = options();
  // ffmpeg must be missing from the tools folder and from PATH alike, so both point to the same
  // empty folder.
  options().tools = empty.path();
  const std::string path = platform::getEnv("PATH").value_or("");
  platform::setEnv("PATH", empty.path());  // where Debian's ffmpeg would be found otherwise
  net::TestServer server([](net::Response& w, net::Request& r) { handleAudio(w, r); });
  auto c = test::ViewerClient::open(server.wsUrl("/wsaudio"), false);
  ASSERT_TRUE(c) << "the upgrade itself succeeds";
  EXPECT_TRUE(c->waitEnded(3s));
  // PATH and the options belong to the whole process, so later tests would inherit the empty
  // folder.
  platform::setEnv("PATH", path);
  options() = saved;
  EXPECT_FALSE(c->next(10ms)) << "no hello";
  EXPECT_EQ(desktopAudio().count(), 0u);
}

TEST(AudioAnywhere, ACaptureStartsOrSaysWhyAndAlwaysEnds) {
  test::LogCapture log;
  audioTiming saved = audioTimes();
  audioTimes().idleStop = 200ms;
  auto listener = desktopAudio().add();
  // Leaving at once gives the capture nobody to serve, so it ends by the 200 ms idle rule unless
  // it fails earlier.
  desktopAudio().remove(listener);
  EXPECT_TRUE(log.waitFor("聲音分享結束", 1, 10s)) << log.text();
  audioTimes() = saved;
  const char* known[] = {"聲音分享開始（", "找不到音效裝置： ", "沒有預設喇叭： ", "開不了音效： ", "讀不到音效格式： ",
                         "loopback 初始化失敗： ", "拿不到錄音介面： ", "ffmpeg 啟動失敗： ", "開始錄音失敗： ",
                         "錄音錯誤： ", "COM 初始化失敗： ", "不支援的音效格式： ", "聲音分享結束"};
  // Each logged line has to start with one of the known texts, so an additional message on this
  // path needs an entry in the list.
  for (const auto& line : log.lines()) {
    bool listed = false;
    for (const char* k : known) listed = listed || startsWith(line, k);
    EXPECT_TRUE(listed) << line;
  }
}

TEST(AudioAnywhere, ASoloRunEndsAndSaysSoWhateverTheMixerHas) {
  test::LogCapture log;
  test::TempFolder folder;
  Options saved = options();
  options().tools = platform::joinPath(folder.path(), "tool");
  options().ldpath = folder.path();  // no console program: nothing is kept
  soloStart(5);
  EXPECT_TRUE(log.waitFor("只聽模擬器 5（保留 pid map[]）"));
  soloEnd();
  // Only the beginning is compared, because the rest of the line depends on the mixer.
  EXPECT_TRUE(log.waitForStart("停止只聽模擬器 5，已還原 ", 1, 10s));
  soloEnd();  // a second end does nothing
  // Leaves time for a wrong second ending to reach the log before the lines are counted.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(log.starting("停止只聽模擬器").size(), 1u);
  EXPECT_FALSE(platform::fileExists(platform::joinPath(folder.path(), "solo_muted.json")));
  options() = saved;
}

}  // namespace
}  // namespace host
