#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include "core/options.h"
#include "stream/session.h"
#include "stream/timing.h"
#include "stream/video_packet.h"
#include "loop_session.h"
#include "test_folder.h"
#include "under_wine.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// Sessions whose server is the test (loopback connections); the waits are shortened.
class FanoutTest : public testing::Test {
 protected:
  // The times are process-wide, so the old ones are saved here and restored in TearDown. Tests
  // that sleep work out their pauses from these values.
  void SetUp() override {
    saved_ = streamTimes();
    streamTimes().idleEnd = 300ms;
    streamTimes().keyWait = 100ms;
    streamTimes().keyResetGap = 250ms;
    options().tools = folder_.path();  // no adb here: removing the forward fails quietly
  }
  void TearDown() override {
    streamTimes() = saved_;
    options() = Options();
  }

  // Polls every 5 ms until the limit. The last call after the loop catches a condition that came
  // true during the final pause. The predicate has to take the locks it needs itself.
  template <class Pred>
  static bool eventually(Pred pred, std::chrono::milliseconds limit = 5s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return pred();
  }
  // Empties the queue without waiting and acknowledges nothing, so the drained bytes still count
  // against the viewer's window.
  static std::vector<videoMsg> drain(viewer& v) {
    std::vector<videoMsg> out;
    while (auto m = v.out.tryTake()) out.push_back(*m);
    return out;
  }
  // The first byte of a message holds its flags; it goes through unsigned char so that a high bit
  // cannot make the result negative.
  static int flags(const videoMsg& m) { return (unsigned char)(*m)[0]; }
  static std::string payload(const videoMsg& m) { return m->substr(frameHeaderLen); }

  streamTiming saved_;
  test::TempFolder folder_;
};

TEST_F(FanoutTest, ReaderCachesConfigurationAndFramesSinceKeyAndPrimesLateViewers) {
  auto loop = test::LoopSession::make(900);
  auto early = loop.s->addViewer();
  loop.feed("h264");
  loop.feed(test::sizePacket(720, 1280));
  loop.feed(test::videoPacket("SPS", true, false, 0));
  // Comes before the first key frame, so it has to reach neither the cache nor the early viewer.
  loop.feed(test::videoPacket("DELTA-BEFORE-KEY", false, false, 1000));
  loop.feed(test::videoPacket("KEY", false, true, 2000));
  loop.feed(test::videoPacket("D1", false, false, 3000));
  loop.feed(test::videoPacket("D2", false, false, 4000));
  // KEY, D1 and D2 make three. D2 is the last packet fed, so once it is cached the reader has
  // worked through everything before it.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(loop.s->mu);
    return loop.s->gop.size() == 3;
  }));
  {
    std::lock_guard lock(loop.s->mu);
    EXPECT_EQ(loop.s->w, 720);
    EXPECT_EQ(loop.s->h, 1280);
    EXPECT_EQ(payload(loop.s->config), "SPS");
  }
  // The size packet reaches viewers as a text message, apart from the video queue.
  EXPECT_EQ(early->text.tryTake(), std::optional<std::string>(R"({"t":"v","w":720,"h":1280})"));
  // The early viewer waited for the key frame: configuration, then key and deltas, no delta before the key.
  std::vector<std::string> earlySeen;
  for (const auto& m : drain(*early)) earlySeen.push_back(payload(m));
  EXPECT_EQ(earlySeen, (std::vector<std::string>{"SPS", "KEY", "D1", "D2"}));

  auto late = loop.s->addViewer();
  auto primed = drain(*late);
  // The configuration plus the three cached frames, in the order a decoder needs them.
  ASSERT_EQ(primed.size(), 4u);
  EXPECT_EQ(flags(primed[0]), 1);
  EXPECT_EQ(flags(primed[1]), 2);
  EXPECT_EQ(payload(primed[3]), "D2");
  std::lock_guard lock(loop.s->mu);
  // The cache starts with a key frame, so a viewer primed from it can go on with the next delta.
  EXPECT_FALSE(late->needKey);
  EXPECT_EQ(late->sent, std::int64_t(primed[1]->size() + primed[2]->size() + primed[3]->size()))
      << "the configuration message is not counted";
  // Both figures count whole messages, frame headers included.
  EXPECT_EQ(loop.s->gopBytes, size_t(late->sent));
}

TEST_F(FanoutTest, CacheLimitsOfMessagesAndBytes) {
  auto loop = test::LoopSession::make(901, false);
  auto& s = *loop.s;
  s.broadcast("K", false, true, 0);
  // The key frame and 239 deltas fill the cache to exactly 240 messages.
  for (int i = 0; i < 239; ++i) s.broadcast("d", false, false, 0);
  EXPECT_EQ(s.gop.size(), 240u);
  s.broadcast("d", false, false, 0);
  EXPECT_TRUE(s.gop.empty()) << "the 241st message empties the cache";
  EXPECT_EQ(s.gopBytes, 0u);
  s.broadcast("d", false, false, 0);
  EXPECT_TRUE(s.gop.empty()) << "deltas without a key frame are not cached";

  // The limit counts headers too, so this payload makes a message of exactly 1048576 bytes.
  std::string half(1048576 - frameHeaderLen, 'x');
  s.broadcast(half, false, true, 0);
  s.broadcast(std::string(1048576 - frameHeaderLen - 1, 'y'), false, false, 0);
  EXPECT_EQ(s.gop.size(), 2u) << "2097151 bytes stay below the limit";
  // A key frame starts the cache afresh, here with nothing but a header of 13 bytes. The next two
  // messages bring 1048576 and 1048563 bytes, which adds up to exactly 2097152.
  s.broadcast("", false, true, 0);
  s.broadcast(half, false, false, 0);
  s.broadcast(std::string(1048576 - 2 * frameHeaderLen, 'z'), false, false, 0);
  EXPECT_TRUE(s.gop.empty()) << "reaching 2097152 bytes empties the cache";
  // Configuration is kept in its own field and does not start a cache of frames.
  s.broadcast("C", true, false, 0);
  EXPECT_TRUE(s.gop.empty());
  EXPECT_EQ(payload(s.config), "C");
}

TEST_F(FanoutTest, WindowQueueAndKeyFrameWaitPerViewer) {
  auto loop = test::LoopSession::make(902, false);
  auto& s = *loop.s;
  auto v = s.addViewer();
  std::string chunk(512 * 1024, 'p');
  s.broadcast(chunk, false, true, 0);
  // Together with the key frame nine messages are offered. Five of them come to 2621505 bytes,
  // still under 3145728, so the sixth goes out; after it 3145806 bytes are open and the rest is
  // held back.
  for (int i = 0; i < 8; ++i) s.broadcast(chunk, false, false, 0);
  auto got = drain(*v);
  // Offered while at most 3 MiB are unacknowledged: after 6 × (512 KiB + 13) bytes the window is passed.
  EXPECT_EQ(got.size(), 6u);
  {
    std::lock_guard lock(s.mu);
    EXPECT_TRUE(v->needKey);
  }
  s.broadcast("CFG", true, false, 0);
  s.broadcast("delta", false, false, 0);
  got = drain(*v);
  ASSERT_EQ(got.size(), 1u) << "only configuration passes a full window";
  EXPECT_EQ(payload(got[0]), "CFG");
  {
    std::lock_guard lock(s.mu);
    // Acknowledging everything opens the window again but does not clear needKey; only a key frame
    // does that.
    v->acked = v->sent;
  }
  s.broadcast("delta", false, false, 0);
  EXPECT_TRUE(drain(*v).empty()) << "acknowledged, but still waiting for a key frame";
  s.broadcast("KEY", false, true, 0);
  s.broadcast("after", false, false, 0);
  got = drain(*v);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(payload(got[0]), "KEY");

  // A full queue never blocks the reader: the viewer loses the message and waits for a key frame again.
  auto stuck = s.addViewer();
  // Removes what the cache primed it with, so the queue starts out empty for the count below.
  drain(*stuck);
  s.broadcast("K", false, true, 0);
  // With the key frame before it this offers outCapacity + 5 messages, five more than the queue
  // takes.
  for (size_t i = 1; i < viewer::outCapacity + 5; ++i) {
    {
      std::lock_guard lock(s.mu);
      stuck->acked = stuck->sent;  // the window is never the limit here
    }
    s.broadcast("d", false, false, 0);
  }
  EXPECT_EQ(stuck->out.size(), viewer::outCapacity);
  std::lock_guard lock(s.mu);
  EXPECT_TRUE(stuck->needKey);
}

// The phone's "n" is outside input: whatever it says, the window stays between nothing and all sent, and a
// viewer that lied keeps the window the host can account for.
TEST_F(FanoutTest, AcknowledgementsOutsideWhatWasSentAreIgnoredOrClamped) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t n;
    std::int64_t acked;  // after the acknowledgement, with 4 MiB sent and 1 MiB acknowledged before
  };
  const std::int64_t sent = 4 << 20, before = 1 << 20;
  for (Case c : {Case{kMin, before}, Case{-1, before}, Case{0, 0}, Case{3 << 20, 3 << 20}, Case{sent, sent},
                 Case{sent + 1, sent}, Case{kMax, sent}}) {
    viewer v;
    v.sent = sent;
    v.acked = before;
    v.takeAck(c.n);
    EXPECT_EQ(v.acked, c.acked) << c.n;
    EXPECT_GE(v.unacked(), 0) << c.n;
    EXPECT_LE(v.unacked(), sent) << c.n;
  }

  // Through the fan-out: the most negative acknowledgement leaves a full window full, it does not open it.
  auto loop = test::LoopSession::make(934, false);
  auto& s = *loop.s;
  auto v = s.addViewer();
  std::string chunk(512 * 1024, 'p');
  s.broadcast(chunk, false, true, 0);
  for (int i = 0; i < 8; ++i) s.broadcast(chunk, false, false, 0);
  EXPECT_EQ(drain(*v).size(), 6u);
  {
    std::lock_guard lock(s.mu);
    v->takeAck(kMin);
  }
  s.broadcast(chunk, false, true, 0);
  EXPECT_TRUE(drain(*v).empty()) << "the window is still full";
  {
    std::lock_guard lock(s.mu);
    v->takeAck(kMax);
    EXPECT_EQ(v->unacked(), 0);
  }
  s.broadcast(chunk, false, true, 0);
  EXPECT_EQ(drain(*v).size(), 1u) << "acknowledged in full, the next key frame goes out";
}

// The checks are given their moment, so the quiet times need no waiting here.
TEST_F(FanoutTest, VideoQuietWhileWatchedAsksAKeyFrameThenEndsTheSession) {
  auto loop = test::LoopSession::make(935);
  auto& s = *loop.s;
  loop.feed("h264" + test::videoPacket("SPS", true, false, 0) + test::videoPacket("KEY", false, true, 0));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(s.mu);
    return !s.gop.empty();
  }));
  auto unwatchedSince = std::chrono::steady_clock::now();
  s.checkVideoStall(unwatchedSince + 1h);
  EXPECT_FALSE(s.closed.isSet()) << "quiet without viewers is no stall";

  auto v = s.addViewer();  // primed from the cache: nothing asked of the device
  std::chrono::steady_clock::time_point since;
  {
    std::lock_guard lock(s.mu);
    since = s.videoAt;
  }
  EXPECT_GE(since, unwatchedSince + 1h) << "the quiet time starts when watching does";
  s.checkVideoStall(since + streamTimes().stallKey - 1ms);
  loop.feed(test::videoPacket("delta", false, false, 16666));  // video again: the quiet time starts over
  ASSERT_TRUE(eventually([&] { return v->out.size() >= 3; }));
  {
    std::lock_guard lock(s.mu);
    since = s.videoAt;
  }
  s.checkVideoStall(since + streamTimes().stallKey);
  EXPECT_EQ(loop.readControl(1), "\x11") << "a reset-video message after the first quiet time";
  s.checkVideoStall(since + streamTimes().stallKey + 1s);
  EXPECT_FALSE(s.closed.isSet());
  s.checkVideoStall(since + streamTimes().stallEnd);
  EXPECT_TRUE(s.closed.waitFor(5s)) << "ended like a stream end, so viewers reconnect to a fresh session";
  EXPECT_EQ(loop.readControl(1), "") << "one reset-video message in one quiet time";
}

TEST_F(FanoutTest, KeyFrameRequestsArePacedAndNeedAStartedStream) {
  auto loop = test::LoopSession::make(903, false);
  auto& s = *loop.s;
  // The session keeps the viewer although the result is dropped here, so it goes on waiting for a
  // key frame along with the later ones.
  s.addViewer();  // nothing arrived yet: no request
  s.broadcast("SPS", true, false, 0);
  // With only a configuration seen, there are no frames to prime the viewer with, so the device is
  // asked for a key frame.
  auto first = s.addViewer();  // empty cache: a reset-video message at once
  EXPECT_EQ(loop.readControl(1), "\x11");
  s.addViewer();  // within the gap: none
  // Lets the gap since the first request run out, so the pacing does not hold back the next one.
  std::this_thread::sleep_for(streamTimes().keyResetGap + 50ms);
  // A waiting viewer asks again once its wait was tracked longer than keyWait.
  s.broadcast("d", false, false, 0);  // tracking starts
  // The first delta only starts the clock. Once 150 ms have passed against a keyWait of 100 ms,
  // the next delta triggers the request. Three viewers are waiting by then, and still a single
  // message goes out.
  std::this_thread::sleep_for(streamTimes().keyWait + 50ms);
  s.broadcast("d", false, false, 0);  // asks
  EXPECT_EQ(loop.readControl(1), "\x11");
  loop.s->close();
  // Closing ends the control stream, so this read returns with nothing instead of waiting; a third
  // request would show up here as a byte.
  EXPECT_EQ(loop.readControl(1), "") << "exactly two reset-video messages were written";
  std::lock_guard lock(s.mu);
  EXPECT_TRUE(first->needKey);
}

TEST_F(FanoutTest, TextsReachEveryViewerAndAFullTextQueueDropsOnlyForThatViewer) {
  auto loop = test::LoopSession::make(904, false);
  auto a = loop.s->addViewer();
  auto b = loop.s->addViewer();
  // Fills the queue directly, past the session, so that broadcastText finds it full.
  for (size_t i = 0; i < viewer::textCapacity; ++i) a->text.offer("filler");
  loop.s->broadcastText(R"({"t":"clip","text":"x"})");
  // The size is unchanged: the new text was dropped for this viewer and pushed out nothing, while
  // the other viewer still gets it.
  EXPECT_EQ(a->text.size(), viewer::textCapacity);
  EXPECT_EQ(b->text.tryTake(), std::optional<std::string>(R"({"t":"clip","text":"x"})"));
}

TEST_F(FanoutTest, OversizedPacketEndsTheSessionAtTheLimitPlusOne) {
  auto atLimit = test::LoopSession::make(905);
  std::string big(maxVideoPayload, 'b');
  atLimit.feed("h264" + test::videoPacket(big, false, true, 0));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(atLimit.s->mu);
    return atLimit.s->gop.size() == 1;
  })) << "16777216 bytes are accepted";
  EXPECT_FALSE(atLimit.s->closed.isSet());
  auto over = test::LoopSession::make(906);
  // A header without payload, whose length field is then patched. Bytes 8 to 11 hold the length
  // with the highest byte first, so a 1 in byte 8 gives 16777216 and a 1 in byte 11 adds one more.
  std::string header = test::videoPacket("", false, true, 0);
  header[11] = 1;
  header[8] = 1;  // length 16777217
  over.feed("h264" + header);
  // No payload byte was sent, so the announced length alone has to end the session.
  EXPECT_TRUE(over.s->closed.waitFor(5s));
  atLimit.serverVideo->close();
  EXPECT_TRUE(atLimit.s->closed.waitFor(5s)) << "the end of the stream closes the session";
}

TEST_F(FanoutTest, IdleEndFollowsTheLastDeparture) {
  auto loop = test::LoopSession::make(907, false);
  auto v = loop.s->addViewer();
  loop.s->removeViewer(v);
  std::this_thread::sleep_for(streamTimes().idleEnd / 2);
  auto back = loop.s->addViewer();  // came back within the wait: the same session serves it
  // Now 400 ms have passed since the first departure, more than the idle time of 300 ms, yet the
  // session has to be open because a viewer is there.
  std::this_thread::sleep_for(streamTimes().idleEnd / 2 + 100ms);
  EXPECT_FALSE(loop.s->closed.isSet());
  loop.s->removeViewer(back);
  // Only 150 ms after the second departure; a wait still counted from the first one would be over
  // by now.
  std::this_thread::sleep_for(streamTimes().idleEnd / 2);
  EXPECT_FALSE(loop.s->closed.isSet()) << "the wait runs from the last departure";
  EXPECT_TRUE(loop.s->closed.waitFor(streamTimes().idleEnd + 1s));
  std::lock_guard lock(loop.dev->mu);
  // The ended session has to be detached from its device, so that a later lookup does not find it.
  EXPECT_EQ(loop.dev->sess, nullptr);
}

TEST_F(FanoutTest, AnUnwatchedSessionEndsAndAnEndingOneRefusesViewers) {
  // Started for another viewer's further devices, it never had a viewer of its own.
  auto loop = test::LoopSession::make(930, false);
  // Starts the idle wait without a departure, which would otherwise never come.
  loop.s->endWhenUnwatched();
  EXPECT_TRUE(loop.s->closed.waitFor(streamTimes().idleEnd + 1s));
  {
    std::lock_guard lock(loop.dev->mu);
    EXPECT_EQ(loop.dev->sess, nullptr);
  }
  EXPECT_EQ(loop.s->addViewer(), nullptr) << "a viewer never lands on a closed session";

  // The idle end decides under the device's lock; a viewer holding the session from an earlier lookup is
  // refused from then on.
  auto racing = test::LoopSession::make(931, false);
  racing.s->endWhenUnwatched();
  // Held past the end of the idle time, so the decision to end is kept waiting. addViewer and
  // removeViewer are called under it as well, so code in either that locked a non-recursive device
  // mutex would hang here.
  std::unique_lock devLock(racing.dev->mu);
  std::this_thread::sleep_for(streamTimes().idleEnd + 100ms);  // the end waits for the device's lock
  auto early = racing.s->addViewer();
  ASSERT_NE(early, nullptr) << "not ending yet: the decision needs the device's lock";
  racing.s->removeViewer(early);  // its departure starts a wait of its own
  devLock.unlock();
  // Allows for two idle waits: the one held up by the lock and the one started by the departure.
  EXPECT_TRUE(racing.s->closed.waitFor(2 * streamTimes().idleEnd + 1s));
  EXPECT_EQ(racing.s->addViewer(), nullptr);
}

TEST_F(FanoutTest, AViewerHeldBackByItsWindowAsksNoKeyFrames) {
  // Both times are so short that a viewer that did ask would do so within the roughly 160 ms the
  // loop below takes.
  streamTimes().keyWait = 20ms;
  streamTimes().keyResetGap = 10ms;
  auto loop = test::LoopSession::make(932, false);
  auto& s = *loop.s;
  auto silent = s.addViewer();  // never acknowledges
  auto acking = s.addViewer();
  {
    std::lock_guard lock(s.mu);
    // Far more than will ever be sent here, so this viewer's window stays open without real
    // acknowledgements.
    acking->acked = std::int64_t(1) << 40;
  }
  s.broadcast("SPS", true, false, 0);
  s.broadcast(std::string(100 * 1024, 'K'), false, true, 0);
  // With the key frame this makes 81 messages of 100 KiB, almost 8 MiB. The silent viewer passes
  // its 3 MiB after 31 of them.
  for (int i = 0; i < 80; ++i) {
    s.broadcast(std::string(100 * 1024, 'p'), false, false, 0);
    // Keeps this viewer's queue from filling up, which would make it wait for a key frame for
    // another reason.
    drain(*acking);
    std::this_thread::sleep_for(2ms);
  }
  {
    std::lock_guard lock(s.mu);
    EXPECT_TRUE(silent->needKey) << "the window holds it back";
    EXPECT_FALSE(acking->needKey);
  }
  // Nothing was asked of the device: every other viewer's picture went on without a reset.
  std::lock_guard lock(s.mu);
  // A default time point means that the time of a reset was never set.
  EXPECT_EQ(s.lastReset, std::chrono::steady_clock::time_point{}) << "no reset-video message was sent";
}

TEST_F(FanoutTest, AControlWritePastItsLimitEndsTheSession) {
  if (test::runningUnderWine()) GTEST_SKIP() << "sends never block on wine's loopback";
  auto loop = test::LoopSession::make(933, false);
  auto v = loop.s->addViewer();
  // The device stopped reading its control connection: the write cannot finish within its 2 s.
  loop.s->ctrl(std::string(32 << 20, 'x'));
  EXPECT_TRUE(loop.s->closed.waitFor(5s)) << "dead input ends the session instead of going on silently";
}

// Viewers join, read, acknowledge and leave on four threads while the reader broadcasts; the
// checks at the end look at the state that is left.
TEST_F(FanoutTest, ViewersComeAndGoWhileTheReaderFansOut) {
  auto loop = test::LoopSession::make(908);
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    loop.feed("h264" + test::videoPacket("SPS", true, false, 0));
    for (int i = 0; !stop; ++i) {
      // Every 30th packet is a key frame, starting with the first, so the cache restarts long
      // before its limits: 30 messages of 2013 bytes are 60390 bytes.
      loop.feed(test::videoPacket(std::string(2000, char(i)), false, i % 30 == 0, std::uint64_t(i) * 16666));
      std::this_thread::sleep_for(1ms);
    }
  });
  std::vector<std::thread> phones;
  for (int p = 0; p < 4; ++p) {
    phones.emplace_back([&] {
      for (int round = 0; round < 30; ++round) {
        auto v = loop.s->addViewer();
        for (int i = 0; i < 10; ++i) {
          while (auto m = v->out.tryTake()) {
            std::lock_guard lock(loop.s->mu);
            // The counter is shared with the reader, hence the lock. The configuration is
            // acknowledged too although it is not counted as sent, so acked can run ahead of sent.
            v->acked += std::int64_t((*m)->size());
          }
          std::this_thread::sleep_for(1ms);
        }
        loop.s->removeViewer(v);
      }
    });
  }
  // The viewers finish first, so packets keep coming for as long as any of them is reading.
  for (auto& t : phones) t.join();
  stop = true;
  feeder.join();
  std::lock_guard lock(loop.s->mu);
  EXPECT_TRUE(loop.s->viewers.empty());
  EXPECT_TRUE(loop.s->started);
  EXPECT_FALSE(loop.s->gop.empty());
}

}  // namespace
}  // namespace host
