#include <fstream>

#include "hex.h"
#include "net/http_client.h"
#include "platform/process.h"
#include "relay/phones.h"
#include "stream/frame.h"
#include "stream/session.h"
#include "stream_test_base.h"
#include "video_probe.h"

namespace host {
namespace {

using test::StreamSimTest;
using namespace std::chrono_literals;

class StreamSessionTest : public StreamSimTest {};

using test::hex;

using test::collectVideo;

TEST_F(StreamSessionTest, ViewerGetsGreetingThenConfigurationAndKeyFrameThatDecode) {
  auto v = viewer("i=0");
  ASSERT_TRUE(v);
  Json hello = parse(v->nextText());
  EXPECT_EQ(hello["t"], "hello");
  EXPECT_EQ(hello["video"], true);
  EXPECT_EQ(hello["inj"], true);
  EXPECT_EQ(hello["sw"], 720);
  EXPECT_EQ(hello["sh"], 1280);
  EXPECT_TRUE(hello["pkg"].is_string());
  // The limit only bounds a broken stream; a loaded machine may deliver the frames slowly.
  auto video = collectVideo(*v, 10, 15s);
  ASSERT_GE(video.size(), 12u) << "configuration, key frame and ten deltas";
  // The first byte of a binary message holds flags: bit 0 marks the configuration and bit 1 a key
  // frame. Deltas have neither.
  EXPECT_EQ((unsigned char)video[0][0] & 1, 1);
  for (const auto& m : video) EXPECT_EQ((unsigned char)m[0] & ~3, 0) << "only bits 0 and 1 are used";
  test::ProbedVideo probed = test::probeVideo(video);
  EXPECT_EQ(probed.width, 720) << probed.report;
  EXPECT_EQ(probed.height, 1280);
  // The configuration is no picture, so the twelve messages decode to at least eleven frames: the
  // key frame and ten deltas.
  EXPECT_GE(probed.frames, 11);
}

TEST_F(StreamSessionTest, ViewersShareOneServerAndLateViewersStartFromTheCache) {
  std::unique_ptr<test::ViewerClient> a, b;
  // Both viewers open at the same time, so their requests race to start the session. A single
  // entry in server_starts below shows that one of them joined the other's start.
  std::thread ta([&] { a = viewer("i=0"); });
  std::thread tb([&] { b = viewer("i=0"); });
  ta.join();
  tb.join();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(parse(a->nextText())["video"], true);
  EXPECT_EQ(parse(b->nextText())["video"], true);
  // Five messages are the configuration, the key frame and the three deltas asked for.
  EXPECT_GE(collectVideo(*a, 3, 3s).size(), 5u);
  EXPECT_EQ(device("127.0.0.1:5555")["server_starts"].size(), 1u);
  EXPECT_EQ(device("127.0.0.1:5555")["servers_running"], 1);

  // Counts control messages of type 17, the request for a new key frame.
  auto resetsSent = [&] {
    int n = 0;
    for (const auto& m : controlLog("127.0.0.1:5555"))
      if (m["type"] == 17) ++n;
    return n;
  };
  int before = resetsSent();
  auto late = viewer("i=0");
  ASSERT_TRUE(late);
  EXPECT_EQ(parse(late->nextText())["video"], true);
  // Primed from the cache: configuration first, the cached key frame next, at once.
  auto first = late->next(1s);
  while (first && !first->binary) first = late->next(1s);
  // The loop above skips text messages and also ends when nothing arrives for a second, so first
  // can be empty here.
  ASSERT_TRUE(first);
  EXPECT_EQ((unsigned char)first->data[0], 1);
  auto second = late->next(1s);
  while (second && !second->binary) second = late->next(1s);
  ASSERT_TRUE(second);
  EXPECT_EQ((unsigned char)second->data[0], 2);
  // Gives a key-frame request time to show up in the log; without the wait the comparison could
  // pass before it arrived.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(resetsSent(), before) << "a primed viewer asks for no key frame";
  EXPECT_EQ(device("127.0.0.1:5555")["server_starts"].size(), 1u);
}

TEST_F(StreamSessionTest, InputReachesTheDeviceByteForByte) {
  auto v = viewer("i=0");
  ASSERT_TRUE(v);
  ASSERT_EQ(parse(v->nextText())["sw"], 720);
  v->send(R"({"t":"d","p":7,"x":0.5,"y":0.25})");
  v->send(R"({"t":"key","k":"menu"})");
  // A key name that isn't known sends nothing, while "menu" above sends a press and a release. The
  // seven input messages therefore still make seven control messages, but not one for one.
  v->send(R"({"t":"key","k":"f1"})");
  v->send(R"({"t":"clip_set","text":"貼上","k":"paste"})");
  v->send(R"({"t":"clip_set","text":"only","k":"x"})");
  v->send(R"({"t":"text","text":"hi"})");
  v->send(R"({"t":"u","p":7,"x":0.5,"y":0.25})");
  Json log = controlLogAtLeast("127.0.0.1:5555", 7);
  std::vector<Json> mine;
  for (const auto& m : log)
    if (m["type"] != 17) mine.push_back(m);  // key-frame requests may come in between
  ASSERT_EQ(mine.size(), 7u) << log.dump();
  // Traced by field: type 02 (touch), action 00 (down), pointer 7, x 0x168 = 360 = 0.5 * 720, y
  // 0x140 = 320 = 0.25 * 1280, screen 0x2d0 by 0x500 = 720 by 1280, pressure ffff, and no buttons.
  EXPECT_EQ(mine[0]["hex"], "02" "00" "0000000000000007" "00000168" "00000140" "02d0" "0500" "ffff" "0000000000000000");
  // Type 00 is a key and the second byte its action, 00 for press here and 01 for release in the
  // next message. Keycode 0xbb is 187, Android's app switch key, so "menu" opens the recent apps.
  EXPECT_EQ(mine[1]["hex"], "0000000000bb0000000000000000");
  EXPECT_EQ(mine[2]["hex"], "0001000000bb0000000000000000");
  // The paste flag is set when k is "paste"; the next clip_set has another k and just fills the
  // clipboard.
  EXPECT_EQ(mine[3]["paste"], true);
  EXPECT_EQ(mine[3]["text"], "貼上");
  EXPECT_EQ(mine[4]["paste"], false);
  // Type 01, a four-byte length of 2, then the bytes of "hi".
  EXPECT_EQ(mine[5]["hex"], "010000000268" "69");
  EXPECT_EQ(mine[6]["hex"].get<std::string>().substr(0, 4), "0201");
  EXPECT_EQ(mine[6]["pressure"], 0);

  v->send(R"({"t":"ping"})");
  EXPECT_TRUE(receivesText(*v, R"({"t":"pong"})"));
}

TEST_F(StreamSessionTest, IdsCopyInputToFurtherDevicesAndLeavingLiftsFingers) {
  auto v = viewer("i=0");
  ASSERT_TRUE(v);
  ASSERT_EQ(parse(v->nextText())["video"], true);
  // Index 0 is the viewer's own device and is already served by its session, so the list adds only
  // the phone, whose session this input starts.
  v->send(R"({"t":"d","p":3,"x":0.1,"y":0.1,"ids":[0,100]})");
  Json phone = controlLogAtLeast("SIMPHONE01", 1);
  ASSERT_EQ(phone.size(), 1u);
  EXPECT_EQ(phone[0]["type"], 2);
  EXPECT_EQ(phone[0]["action"], 0);
  EXPECT_FALSE(requested("host:connect:SIMPHONE01")) << "a phone is never connected with adb connect";
  // Counts touch messages (type 2) with the given action: 0 puts a finger down, 1 lifts it.
  auto touches = [&](const std::string& serial, int action) {
    int n = 0;
    for (const auto& m : controlLog(serial))
      if (m["type"] == 2 && m["action"] == action) ++n;
    return n;
  };
  EXPECT_EQ(touches("127.0.0.1:5555", 0), 1) << "the own index in ids is not served twice";
  v.reset();  // leaves with finger 3 down
  Json own;
  // The lift is sent by the session when it notices that the viewer has gone, so it's awaited for
  // up to 100 * 20 ms = 2 s.
  for (int i = 0; i < 100 && touches("127.0.0.1:5555", 1) == 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(touches("127.0.0.1:5555", 1), 1);
  EXPECT_EQ(touches("SIMPHONE01", 1), 0) << "lifted on the own session only";

  // The phone's session never had a viewer of its own: it ends after the idle time like the emulator's.
  auto running = [&](const std::string& serial) { return device(serial)["servers_running"].get<int>(); };
  // Waits up to 5 s, well above the idle time of 400 ms that the fixture sets.
  for (int i = 0; i < 250 && running("127.0.0.1:5555") + running("SIMPHONE01") > 0; ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(running("127.0.0.1:5555"), 0);
  EXPECT_EQ(running("SIMPHONE01"), 0);
}

TEST_F(StreamSessionTest, ViewOnlyTokensWatchButDoNotOperate) {
  setTokens({"view-1", "ctl-1"});
  setPhones({{.K = "view-1", .Name = "朋友", .Role = "view"}, {.K = "ctl-1", .Name = "家人", .Role = "control"}});
  auto watcher = viewer("i=0&k=view-1", false);
  ASSERT_TRUE(watcher);
  ASSERT_EQ(parse(watcher->nextText())["video"], true);
  // Two video messages in, at least one was counted as sent: an acknowledgement of 10 bytes is within it.
  for (int i = 0; i < 100 && watcher->videoMessages() < 2; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_GE(watcher->videoMessages(), 2);
  watcher->send(R"({"t":"d","p":1,"x":0.5,"y":0.5,"ids":[100]})");
  watcher->send(R"({"t":"key","k":"back"})");
  watcher->send(R"({"t":"a","n":10})");
  watcher->send(R"({"t":"ping"})");
  EXPECT_TRUE(receivesText(*watcher, R"({"t":"pong"})"));
  auto s = getDev(0)->dev->sess;
  ASSERT_TRUE(s);
  {
    std::lock_guard lock(s->mu);
    ASSERT_EQ(s->viewers.size(), 1u);
    EXPECT_EQ((*s->viewers.begin())->acked, 10);
  }
  auto operatorPhone = viewer("i=0&k=ctl-1");
  ASSERT_TRUE(operatorPhone);
  ASSERT_EQ(parse(operatorPhone->nextText())["video"], true);
  operatorPhone->send(R"({"t":"key","k":"home"})");
  Json log = controlLogAtLeast("127.0.0.1:5555", 2);
  for (const auto& m : log) {
    EXPECT_NE(m["type"], 2) << "the view-only touch never reached the device";
    if (m["type"] == 0) EXPECT_EQ(m["keycode"], 3) << "only the control phone's key";
  }
  EXPECT_TRUE(device("SIMPHONE01")["server_starts"].empty()) << "a view-only touch starts no further device";
  setTokens({});
  setPhones({});
}

TEST_F(StreamSessionTest, ServerEndTellsEveryViewerClosesOnceAndTheNextViewerGetsANewSession) {
  auto a = viewer("i=0");
  auto b = viewer("i=0");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(parse(a->nextText())["video"], true);
  ASSERT_EQ(parse(b->nextText())["video"], true);
  auto s = getDev(0)->dev->sess;
  ASSERT_TRUE(s);
  // Noted while the session runs, because the port is what identifies its killforward request
  // later.
  int port = s->fwdPort;
  ASSERT_EQ(sim->post("/video?serial=127.0.0.1:5555&do=end", "").status, 200);
  for (auto* v : {a.get(), b.get()}) {
    std::optional<std::string> last;
    while (auto t = v->nextText(3s)) last = t;
    // The loop above keeps the last text before the connection ends or stays silent for 3 s, so
    // this also checks that no text follows the error.
    EXPECT_EQ(last, std::optional<std::string>(R"({"t":"err","msg":"video"})"));
    EXPECT_TRUE(v->waitEnded(2s));
  }
  EXPECT_TRUE(s->closed.isSet());
  auto forwardRemoved = [&] {
    for (const auto& r : requests())
      if (r.find("killforward:tcp:" + std::to_string(port)) != std::string::npos) return true;
    return false;
  };
  for (int i = 0; i < 100 && !forwardRemoved(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(forwardRemoved());
  a.reset();
  b.reset();
  // Ending for lack of viewers is a second reason to close the same session. Waiting 400 + 200 ms
  // lets that moment pass before the removals are counted.
  std::this_thread::sleep_for(streamTimes().idleEnd + 200ms);  // the idle end of the departed viewers passes too
  int removals = 0;
  for (const auto& r : requests())
    if (r.find("killforward:tcp:" + std::to_string(port)) != std::string::npos) ++removals;
  EXPECT_EQ(removals, 1) << "closed exactly once";
  auto next = viewer("i=0");
  ASSERT_TRUE(next);
  EXPECT_EQ(parse(next->nextText())["video"], true);
  // The test still holds the old session through s, so a new one can't have the same address and
  // the comparison is meaningful.
  EXPECT_NE(getDev(0)->dev->sess, s);
  EXPECT_EQ(device("127.0.0.1:5555")["server_starts"].size(), 2u);
}

// A screen server that keeps its socket open and sends nothing: a key frame is asked for, then the session
// ends as at a stream end and the next viewer gets a fresh one.
TEST_F(StreamSessionTest, StalledVideoAsksAKeyFrameThenEndsAndTheViewerReconnectsToAFreshSession) {
  streamTimes().stallKey = 500ms;
  streamTimes().stallEnd = 1500ms;
  streamTimes().stallCheck = 50ms;
  streamTimes().keyResetGap = 100ms;
  auto v = viewer("i=0");
  ASSERT_TRUE(v);
  ASSERT_EQ(parse(v->nextText())["video"], true);
  for (int i = 0; i < 100 && v->videoMessages() < 2; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_GE(v->videoMessages(), 2);
  auto s = getDev(0)->dev->sess;
  ASSERT_TRUE(s);
  auto resets = [&] {
    int n = 0;
    for (const auto& m : controlLog("127.0.0.1:5555"))
      if (m["name"] == "reset_video") ++n;
    return n;
  };
  int resetsBefore = resets();
  auto stalled = std::chrono::steady_clock::now();
  ASSERT_EQ(sim->post("/video?serial=127.0.0.1:5555&do=stall", "").status, 200);
  std::optional<std::string> last;
  while (auto t = v->nextText(3s)) last = t;
  EXPECT_EQ(last, std::optional<std::string>(R"({"t":"err","msg":"video"})"));
  EXPECT_TRUE(v->waitEnded(2s));
  EXPECT_GE(std::chrono::steady_clock::now() - stalled, streamTimes().stallEnd);
  EXPECT_TRUE(s->closed.isSet());
  EXPECT_EQ(resets(), resetsBefore + 1) << "one reset-video message in the quiet time";

  auto next = viewer("i=0");
  ASSERT_TRUE(next);
  EXPECT_EQ(parse(next->nextText())["video"], true);
  for (int i = 0; i < 100 && next->videoMessages() < 1; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_GE(next->videoMessages(), 1) << "the fresh session sends video";
  EXPECT_NE(getDev(0)->dev->sess, s);
}

TEST_F(StreamSessionTest, RepeatedEncoderErrorsSwitchToTheSoftwareEncoder) {
  auto v = viewer("i=0");
  ASSERT_TRUE(v);
  ASSERT_EQ(parse(v->nextText())["video"], true);
  ASSERT_EQ(sim->post("/serverline?serial=127.0.0.1:5555", "Capture/encoding error: first").status, 200);
  // Leaves time for the first line to be handled, so that the check below doesn't pass merely
  // because it ran early.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(getDev(0)->dev->sess->closed.isSet()) << "one error does not switch";
  ASSERT_EQ(sim->post("/serverline?serial=127.0.0.1:5555", "Capture/encoding error: second").status, 200);
  // The second error ends the session: the viewer is told and has to open the stream again to get
  // the other encoder.
  std::optional<std::string> last;
  while (auto t = v->nextText(3s)) last = t;
  EXPECT_EQ(last, std::optional<std::string>(R"({"t":"err","msg":"video"})"));
  auto saved = platform::readFile(swEncPath());
  ASSERT_TRUE(saved.ok());
  // The choice is stored by serial, so it outlasts the session and applies to the next start for
  // this device.
  EXPECT_EQ(parse(saved.value), Json::parse(R"({"127.0.0.1:5555":true})"));

  auto again = viewer("i=0");
  ASSERT_TRUE(again);
  EXPECT_EQ(parse(again->nextText())["video"], true);
  Json starts = device("127.0.0.1:5555")["server_starts"];
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1]["video_encoder"], "OMX.google.h264.encoder") << starts[1].dump();  // API level 28
  // The software encoder gets 60 % of the usual bit rate: 6000000 * 0.6 = 3600000. The first
  // start, checked below, named no encoder and used the full rate.
  EXPECT_EQ(starts[1]["video_bit_rate"], "3600000");
  EXPECT_FALSE(starts[0].contains("video_encoder"));
  EXPECT_EQ(starts[0]["video_bit_rate"], "6000000");
}

// Positions matter: -s and the serial address the device before the shell command, CLASSPATH
// precedes the program it applies to, and the server expects its version before the key=value
// options. Extra options go last, so with 26 fixed arguments the one passed here is args[26].
TEST_F(StreamSessionTest, ServerArgumentsInOrder) {
  deviceFields d{.Index = 3, .Serial = "127.0.0.1:5561"};
  auto args = serverArgs(d, "1000abc3", 6000000, {"video_encoder=x"});
  ASSERT_EQ(args.size(), 27u);
  EXPECT_EQ(args[0], "-s");
  EXPECT_EQ(args[1], "127.0.0.1:5561");
  EXPECT_EQ(args[3], "CLASSPATH=/data/local/tmp/hb-server.jar");
  EXPECT_EQ(args[7], "5.0.1");
  EXPECT_EQ(args[8], "scid=1000abc3");
  EXPECT_EQ(args[16], "video_bit_rate=6000000");
  EXPECT_EQ(args[17], "max_fps=60");
  EXPECT_EQ(args[25], "stay_awake=false");
  EXPECT_EQ(args[26], "video_encoder=x");
}

TEST_F(StreamSessionTest, StartFailuresReachTheViewer) {
  // No socket: 50 tries, then the server is killed and the viewer is told.
  sim->post("/device?serial=SIMPHONE01", R"({"stream":"no_socket"})");
  auto v = viewer("i=100");
  ASSERT_TRUE(v);
  Json hello = parse(v->nextText(10s));
  EXPECT_EQ(hello["video"], false);
  // rfind(prefix, 0) == 0 means "starts with"; the rest of the text is the cause and is left open.
  EXPECT_EQ(hello["err"].get<std::string>().rfind("連不上 scrcpy video socket: ", 0), 0u) << hello.dump();
  EXPECT_TRUE(v->waitEnded(2s));
  // The viewer can be told before the killed server is gone from the simulator's count, so that
  // count is polled for up to 2 s.
  for (int i = 0; i < 100 && device("SIMPHONE01")["servers_running"] != 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(device("SIMPHONE01")["servers_running"], 0);

  // A link that stays offline: three attempts with recovery in between, then the text asking for a restart.
  sim->post("/device?serial=127.0.0.1:5555", R"({"state":"offline","recover":false})");
  auto stuck = viewer("i=0");
  ASSERT_TRUE(stuck);
  // The hello is held back until the last attempt has failed, hence the long limit even with the
  // shortened pauses.
  Json failed = parse(stuck->nextText(20s));
  EXPECT_EQ(failed["video"], false);
  EXPECT_EQ(failed["err"].get<std::string>().rfind("這台模擬器的連線卡住了，請重開這台模擬器", 0), 0u) << failed.dump();
  int connects = 0;
  for (const auto& r : requests())
    if (r == "host:connect:127.0.0.1:5555") ++connects;
  // A lower bound of one connect for each of the three attempts; the recovery may add more.
  EXPECT_GE(connects, 3);
}

TEST_F(StreamSessionTest, AnOfflinePhoneFailsAtOnceWithoutRecovery) {
  sim->post("/device?serial=SIMPHONE01", R"({"state":"offline"})");
  auto v = viewer("i=100");
  ASSERT_TRUE(v);
  Json hello = parse(v->nextText(10s));
  EXPECT_EQ(hello["video"], false);
  EXPECT_EQ(hello["err"].get<std::string>().rfind("push server: exit status 1 ", 0), 0u) << hello.dump();
  EXPECT_NE(hello["err"].get<std::string>().back(), '\n') << "adb's trailing line feed stays out of the text";
  EXPECT_FALSE(requested("host:reconnect-offline")) << "phones are not retried";
  EXPECT_FALSE(requested("host:connect:SIMPHONE01"));
}

TEST_F(StreamSessionTest, UnknownDeviceIs404BeforeTheUpgrade) {
  // A plain HTTP request without upgrade headers still gets the 404, so the device is looked up
  // before the handshake. A WebSocket client is refused too and viewer() returns null.
  auto reply = net::httpDo({.url = server_->url("/ws?i=42")});
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply.value.status, 404);
  EXPECT_EQ(reply.value.body, "404 page not found");
  EXPECT_FALSE(viewer("i=42"));
}

}  // namespace
}  // namespace host
