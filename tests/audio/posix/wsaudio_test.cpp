/*
 * Runs sound sharing from end to end: a player's tone goes through a sound server, is captured,
 * encoded to AAC by ffmpeg and sent over a WebSocket as ADTS frames. listenHello connects and
 * checks the greeting, waitFrame waits until sound flows, and framesDuring collects frames that
 * examine decodes again. desktopAudio() is shared by the tests of the process, so TearDown waits
 * for its capture to end. Captures are counted by their start and end lines in the log. Without a
 * sound server the tests are skipped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "audio/adts.h"
#include "audio/audio_handler.h"
#include "audio/audio_hub.h"
#include "audio/audio_times.h"
#include "core/options.h"
#include "log_capture.h"
#include "net/server_fixture.h"
#include "platform/process.h"
#include "posix/pulse_server.h"
#include "posix/tone_player.h"
#include "test_folder.h"
#include "tone_probe.h"
#include "ws_viewer.h"

namespace host {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

const char* const kStarted48kStereo = "聲音分享開始（48000 Hz、2 聲道、32 bit）";

bool captureRunning() {
  std::lock_guard lock(desktopAudio().mu);
  return desktopAudio().running;
}

// The binary messages a listener receives during the time given.
std::vector<std::string> framesDuring(test::ViewerClient& c, std::chrono::milliseconds span) {
  std::vector<std::string> frames;
  // The end is fixed once, so the total time stays within span however many messages arrive.
  const auto end = clock::now() + span;
  while (clock::now() < end) {
    auto m = c.next(std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()));
    if (!m) break;
    if (m->binary) frames.push_back(m->data);
  }
  return frames;
}

// Waits for the first binary message larger than minBytes (a silent AAC frame is a few bytes, one of a tone a
// few hundred); false when none came within the limit.
bool waitFrame(test::ViewerClient& c, size_t minBytes = 0, std::chrono::milliseconds limit = 8s) {
  const auto end = clock::now() + limit;
  while (clock::now() < end) {
    auto m = c.next(std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()));
    if (!m) return false;
    // Text messages and smaller frames are used up on the way, so a later framesDuring starts
    // behind the frame found here.
    if (m->binary && m->data.size() > minBytes) return true;
  }
  return false;
}

std::string runTool(const std::string& program, const std::vector<std::string>& args) {
  platform::ProcessSpec cmd{program, args};
  // Keeps what the tool writes to stderr out of the returned text, which may be raw samples. A run
  // that fails gives an empty string.
  cmd.output = platform::OutputMode::Separate;
  auto run = platform::runProcess(cmd, 30s);
  return run.ok() ? run.value.out : "";
}

// What ffprobe says about an ADTS file, and the loudest frequency of its decoded sound around 1 kHz.
struct streamFacts {
  std::string probe;
  double tone = 0;
};
streamFacts examine(const std::vector<std::string>& frames, const std::string& folder) {
  std::string data;
  // Each ADTS frame brings its own header, so frames simply joined together form a playable file.
  for (const auto& f : frames) data += f;
  std::string file = platform::joinPath(folder, "heard.aac");
  platform::writeFile(file, data);
  streamFacts facts;
  facts.probe = runTool("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels", "-of",
                                    "default=nw=1", file});
  // Mixed down to one channel of 32-bit floats. The sample rate stays that of the file, so the
  // 48000 used below holds only together with the rate found by ffprobe.
  std::string pcm = runTool("ffmpeg", {"-v", "error", "-i", file, "-ac", "1", "-f", "f32le", "-"});
  std::vector<float> samples(pcm.size() / 4);
  std::memcpy(samples.data(), pcm.data(), samples.size() * 4);
  // Half a second from the middle, away from the encoder's start.
  if (samples.size() > 48000) samples = std::vector<float>(samples.begin() + samples.size() / 2 - 12000,
                                                           samples.begin() + samples.size() / 2 + 12000);
  // More than a second of sound is cut to 24000 samples; a shorter piece is used whole. The range
  // is wide enough to show a shifted tone as a wrong number.
  facts.tone = test::dominantFrequency(samples, 48000, 700, 1300);
  return facts;
}

class WsAudioTest : public test::WithPulse<testing::Test> {
 protected:
  void SetUp() override {
    if (!startPulse()) GTEST_SKIP() << skipReason_;
    savedTimes_ = audioTimes();
    // Short enough to wait for, yet longer than the 300 ms absence that a capture has to survive
    // below.
    audioTimes().idleStop = 800ms;
    savedOptions_ = options();
    options().tools = tools_.path();  // no ffmpeg there: Debian's on PATH serves
  }
  // The clients are locals of the test body and are gone by now, so the capture ends by the idle
  // rule. The wait lasts up to 5 s and comes before the timings are put back.
  void TearDown() override {
    if (!pulse_) return;
    // The next test starts with no capture.
    for (int i = 0; i < 500 && captureRunning(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(captureRunning());
    audioTimes() = savedTimes_;
    options() = savedOptions_;
  }

  std::unique_ptr<test::ViewerClient> listen(const std::string& query = "") {
    // A query, if given, must bring its own question mark, since it is appended to the path as it
    // is.
    return test::ViewerClient::open(server_.wsUrl("/wsaudio" + query), false);
  }
  // A listener whose first message was the hello.
  std::unique_ptr<test::ViewerClient> listenHello() {
    auto c = listen();
    if (!c) return nullptr;
    auto hello = c->next();
    EXPECT_TRUE(hello && !hello->binary && hello->data == audioHello);
    return c;
  }
  std::unique_ptr<test::TonePlayer> play(const std::string& name = "tone") {
    std::string err;
    auto p = test::TonePlayer::start(tools_.path(), name, &err);
    EXPECT_TRUE(p) << err;
    return p;
  }

  test::TempFolder tools_;
  test::LogCapture log_;
  // Declared after tools_ and log_, so the server is destroyed before the folder and the log.
  net::TestServer server_{[](net::Response& w, net::Request& r) { handleAudio(w, r); }};

 private:
  audioTiming savedTimes_;
  Options savedOptions_;
};

TEST_F(WsAudioTest, ATonePlayedOnThePcArrivesAsStereoAacAt48k) {
  auto player = play();
  auto c = listen();
  ASSERT_TRUE(c);
  auto hello = c->next();
  ASSERT_TRUE(hello);
  EXPECT_FALSE(hello->binary);
  EXPECT_EQ(hello->data, audioHello);
  // Comparing with the constant alone would miss a change to the constant itself.
  EXPECT_EQ(hello->data.size(), 52u);

  // The player's own buffer delays its sound by about two seconds.
  ASSERT_TRUE(waitFrame(*c, 100));
  auto frames = framesDuring(*c, 3000ms);
  // 48000 / 1024 gives about 47 frames a second, so some 140 are due in 3 s; 100 leaves room for a
  // slow machine.
  ASSERT_GT(frames.size(), 100u);
  for (const auto& f : frames) {
    // The header takes 7 bytes, so a shorter message must stop the test before they are read.
    ASSERT_GE(f.size(), 7u);
    auto* h = reinterpret_cast<const std::uint8_t*>(f.data());
    EXPECT_EQ(h[0], 0xFF);
    EXPECT_EQ(h[1], 0xF1);
    EXPECT_EQ(adtsFrameLength(h), f.size()) << "one whole frame per message";
  }
  auto facts = examine(frames, tools_.path());
  EXPECT_EQ(facts.probe, "codec_name=aac\nsample_rate=48000\nchannels=2\n");
  EXPECT_NEAR(facts.tone, 1000, 20);
  EXPECT_TRUE(log_.has(kStarted48kStereo));
}

TEST_F(WsAudioTest, AMonoSinkAt44100IsResampledToStereo48k) {
  ASSERT_TRUE(pulse_->useNewSink("mono44", 44100, 1));
  // A destructor puts the default sink back even when an ASSERT leaves the test early.
  struct restoreSink {
    ~restoreSink() { pulse_->pactl({"set-default-sink", "speakers"}); }
  } restore;
  auto player = play();
  auto c = listenHello();
  ASSERT_TRUE(c);
  ASSERT_TRUE(waitFrame(*c, 100));
  auto frames = framesDuring(*c, 3000ms);
  // The log names the sink's own format, while the listener still gets 48 kHz stereo.
  EXPECT_TRUE(log_.has("聲音分享開始（44100 Hz、1 聲道、32 bit）"));
  auto facts = examine(frames, tools_.path());
  EXPECT_EQ(facts.probe, "codec_name=aac\nsample_rate=48000\nchannels=2\n");
  // Samples taken at 44100 Hz but read as 48000 Hz would turn 1000 Hz into about 1088, far outside
  // the tolerance of 20.
  EXPECT_NEAR(facts.tone, 1000, 20) << "a wrong input rate shifts the tone by 9 %";
}

TEST_F(WsAudioTest, SilenceStillGivesAFrameEvery1024Samples) {
  auto c = listenHello();
  ASSERT_TRUE(c);
  ASSERT_TRUE(waitFrame(*c));
  framesDuring(*c, 500ms);  // the encoder's start-up burst
  auto frames = framesDuring(*c, 2000ms);
  // Half of the frames from 2 s, against 46.875 a second; roughly 41 to 52 passes.
  EXPECT_NEAR(double(frames.size()) / 2, 48000.0 / 1024, 6);
}

TEST_F(WsAudioTest, ListenersShareACaptureThatOutlivesShortAbsences) {
  auto a = listenHello();
  auto b = listenHello();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(waitFrame(*a));
  EXPECT_TRUE(waitFrame(*b));
  // Two listeners but one start line: the second joined the running capture.
  EXPECT_EQ(log_.count(kStarted48kStereo), 1u);

  a.reset();
  b.reset();
  std::this_thread::sleep_for(300ms);  // shorter than the idle stop
  auto back = listenHello();
  ASSERT_TRUE(back);
  EXPECT_TRUE(waitFrame(*back, 0, 1s));
  EXPECT_EQ(log_.count(kStarted48kStereo), 1u) << "the same capture and ffmpeg went on";
  EXPECT_FALSE(log_.has("聲音分享結束"));

  back.reset();
  // The end must be seen before the next listener joins, or it could still be served by the old
  // capture.
  ASSERT_TRUE(log_.waitFor("聲音分享結束", 1, 5s));
  auto later = listenHello();
  ASSERT_TRUE(later);
  EXPECT_TRUE(waitFrame(*later));
  EXPECT_EQ(log_.count(kStarted48kStereo), 2u) << "a new capture";
}

TEST_F(WsAudioTest, AListenerThatStopsReadingIsDroppedWhileAnotherKeepsReceiving) {
  audioTimes().sendLimit = 500ms;
  auto fast = listenHello();
  ASSERT_TRUE(fast);
  auto stalled = net::dialWebSocket(server_.wsUrl("/wsaudio"));  // never read
  ASSERT_TRUE(stalled.ok());
  // The handler adds its listener on the server's side, which may happen after the dial has
  // returned.
  for (int i = 0; i < 200 && desktopAudio().count() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(desktopAudio().count(), 2u);
  // Large messages fill the socket buffers in a few seconds where real frames would take minutes.
  auto big = std::make_shared<const std::string>(256 * 1024, 'x');
  // Sends at most 400 messages over about 4 s and stops as soon as the hub has let one listener
  // go.
  for (int i = 0; i < 400 && desktopAudio().count() > 1; ++i) {
    desktopAudio().broadcast(big);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(desktopAudio().count(), 1u) << "the stalled listener was dropped";
  // The fast one still gets the real frames.
  const auto before = fast->videoMessages();
  // 20 frames take less than half a second at the normal rate; the loop allows 3 s.
  for (int i = 0; i < 300 && fast->videoMessages() < before + 20; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(fast->videoMessages(), before + 20);
  stalled.value->closeNow();
}

TEST_F(WsAudioTest, AMessageOverTheReadLimitEndsOnlyItsSendersConnection) {
  auto other = listenHello();
  auto sender = listenHello();
  ASSERT_TRUE(other && sender);
  ASSERT_TRUE(waitFrame(*other));
  // The two sends lie on either side of the limit: 32768 bytes pass, one more closes the
  // connection.
  sender->socket().sendBinary(std::string(32768, 'a'));
  EXPECT_FALSE(sender->waitEnded(500ms)) << "32768 bytes are allowed";
  sender->socket().sendBinary(std::string(32769, 'a'));
  EXPECT_TRUE(sender->waitEnded(3s));
  EXPECT_FALSE(other->waitEnded(300ms));
  EXPECT_TRUE(waitFrame(*other, 0, 1s));
}

TEST_F(WsAudioTest, WithoutASoundServerTheListenerKeepsItsHelloAndTheNextOneRetries) {
  // Points to a socket that doesn't exist, so opening the sound device fails while the web server
  // works as usual.
  platform::setEnv("PULSE_SERVER", "unix:" + tools_.path() + "/nothing-here");
  auto first = listenHello();
  ASSERT_TRUE(first);
  ASSERT_TRUE(log_.waitForStart("找不到音效裝置： "));
  ASSERT_TRUE(log_.waitFor("聲音分享結束"));
  EXPECT_FALSE(first->next(500ms)) << "nothing after the hello";
  EXPECT_FALSE(first->waitEnded(10ms)) << "and the connection stays";
  // A failed capture isn't repeated on its own; the arrival of another listener triggers the
  // second attempt.
  auto second = listenHello();
  ASSERT_TRUE(second);
  EXPECT_TRUE(log_.waitForStart("找不到音效裝置： ", 2));
  EXPECT_TRUE(log_.waitFor("聲音分享結束", 2));
  // Both attempts log their failure and their end, but no start.
  EXPECT_TRUE(log_.starting("聲音分享開始").empty());
}

}  // namespace
}  // namespace host
