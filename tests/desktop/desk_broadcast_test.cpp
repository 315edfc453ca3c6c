#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/desk_session.h"
#include "fake_rtc_stack.h"
#include "webrtc/rtc_peer.h"

namespace host::desktop {
namespace {

// The fill byte tells the kinds apart in a recorded payload: 'c' for parameter sets, 'p' for
// pictures.
videoMsg msgOf(size_t payload, bool config, bool key) {
  return frame(std::string(payload, config ? 'c' : 'p'), config, key, 0);
}

// A session without a process: broadcast alone.
std::shared_ptr<deskSession> bareSession() { return std::make_shared<deskSession>("", nullptr, 0, 0); }

// The counters and needKey are overwritten after addViewer, so joining cannot disturb the state a
// test asks for. The backlog is sent - acked: 614401 gives 1614401 - 1000000.
viewerPtr joined(deskSession& s, std::int64_t backlog, bool needKey = false) {
  auto v = newDeskViewer();
  s.addViewer(v);
  v->sent = 1000000 + backlog;
  v->acked = 1000000;
  v->needKey = needKey;
  return v;
}

// The bound is 600 * 1024 = 614400 bytes, inclusive, and is compared before the new message is
// added: a viewer exactly at the bound still gets one that takes it beyond.
TEST(DeskBroadcast, BacklogBoundIs600KiB) {
  struct Case {
    std::int64_t backlog;
    bool delivered;
  } cases[] = {{0, true}, {614400, true}, {614401, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.backlog);
    auto s = bareSession();
    auto v = joined(*s, c.backlog);
    auto m = msgOf(100, false, false);
    s->broadcast(m, false, false);
    EXPECT_EQ(v->out.size(), c.delivered ? 1u : 0u);
    EXPECT_EQ(v->needKey, !c.delivered);
    // Only a delivered message counts towards sent, by its whole size; a dropped one leaves the
    // backlog as it was.
    EXPECT_EQ(v->sent, 1000000 + c.backlog + (c.delivered ? std::int64_t(m->size()) : 0));
  }
}

TEST(DeskBroadcast, ParameterSetsGoDespiteBacklogAndAreKeptForLateViewers) {
  auto s = bareSession();
  // The backlog and needKey would each hold back a picture; neither may hold back parameter sets,
  // without which later pictures cannot be decoded.
  auto slow = joined(*s, 5000000, true);
  auto cfg = msgOf(20, true, false);
  s->broadcast(cfg, true, false);
  EXPECT_EQ(slow->out.size(), 1u);
  auto late = newDeskViewer();
  s->addViewer(late);
  // Nothing was broadcast after this viewer joined, so the set comes from addViewer itself.
  ASSERT_EQ(late->out.size(), 1u);
  EXPECT_EQ(late->out.tryTake().value(), cfg);
}

TEST(DeskBroadcast, AWaitingViewerStartsAtTheNextKeyFrame) {
  auto s = bareSession();
  auto v = joined(*s, 0, true);
  // The backlog is 0 here, so needKey alone keeps this picture out.
  s->broadcast(msgOf(10, false, false), false, false);
  EXPECT_EQ(v->out.size(), 0u);
  EXPECT_TRUE(v->needKey);
  s->broadcast(msgOf(10, false, true), false, true);
  EXPECT_EQ(v->out.size(), 1u);
  EXPECT_FALSE(v->needKey);
  s->broadcast(msgOf(10, false, false), false, false);
  EXPECT_EQ(v->out.size(), 2u);
}

TEST(DeskBroadcast, AFullQueueMakesTheViewerWaitForAKeyFrame) {
  auto s = bareSession();
  auto v = joined(*s, 0);
  // One-byte payloads keep the backlog low, so the number of queued messages is the limit that is
  // reached.
  for (size_t i = 0; i < deskViewerOut; ++i) s->broadcast(msgOf(1, false, false), false, false);
  EXPECT_FALSE(v->needKey);
  s->broadcast(msgOf(1, false, false), false, false);
  EXPECT_TRUE(v->needKey);
  // The picture that did not fit is the one lost; those already queued stay.
  EXPECT_EQ(v->out.size(), deskViewerOut);
}

// An rtc slot that keeps what broadcast hands it and gives every write the same answer: true means
// the track took the message, false sends it on to the viewer's queue.
class RecordingRtc : public rtcSlot {
 public:
  explicit RecordingRtc(bool handles) : handles_(handles) {}
  void seedCfg(std::string_view config) override { seeds.emplace_back(config); }
  bool write(std::string_view payload, bool config, bool key) override {
    writes.push_back({std::string(payload), config, key});
    return handles_;
  }
  bool takeFellBack() override { return false; }
  void wantKey() override {}
  struct Write {
    std::string payload;
    bool config, key;
  };
  std::vector<std::string> seeds;
  std::vector<Write> writes;

 private:
  bool handles_;
};

TEST(DeskBroadcast, WebRtcFirstThenTheQueueWhenItDeclines) {
  auto s = bareSession();
  auto taken = joined(*s, 0, false);
  auto declined = joined(*s, 0, false);
  auto rtcTaken = std::make_shared<RecordingRtc>(true);
  auto rtcDeclined = std::make_shared<RecordingRtc>(false);
  // Set directly, not through setRtc, so that both viewers keep needKey false and only the answer
  // of write() differs.
  taken->rtc = rtcTaken;
  declined->rtc = rtcDeclined;

  // The order matters: the first message is the set itself, so nothing is seeded for it; the key
  // picture that follows is preceded by one seed of the kept set.
  s->broadcast(msgOf(4, true, false), true, false);
  s->broadcast(msgOf(6, false, true), false, true);

  ASSERT_EQ(rtcTaken->writes.size(), 2u);
  EXPECT_EQ(rtcTaken->writes[0].payload, "cccc");
  EXPECT_TRUE(rtcTaken->writes[0].config);
  EXPECT_EQ(rtcTaken->writes[1].payload, "pppppp");
  EXPECT_TRUE(rtcTaken->writes[1].key);
  EXPECT_EQ(rtcTaken->seeds, std::vector<std::string>{"cccc"}) << "seeded before pictures, not before sets";
  EXPECT_EQ(taken->out.size(), 0u);
  EXPECT_EQ(declined->out.size(), 2u);
}

TEST(DeskBroadcast, AViewerWhoseTrackWentDownRestartsItsWebSocketAtAKeyFrame) {
  test::ScopedFakeRtc fake;
  auto s = bareSession();
  auto v = joined(*s, 0, false);
  auto made = webrtc::newRTCPeer("offer", nullptr);
  ASSERT_FALSE(made.err) << made.err.text();
  s->setRtc(v, made.peer);
  auto conn = fake.stack->latest();

  s->broadcast(msgOf(4, false, false), false, false);
  EXPECT_EQ(v->out.size(), 1u) << "not up yet: the WebSocket";
  EXPECT_FALSE(v->needKey);
  conn->state("connected");
  s->broadcast(msgOf(5, false, true), false, true);
  s->broadcast(msgOf(6, false, false), false, false);
  EXPECT_EQ(v->out.size(), 1u);
  EXPECT_EQ(conn->samples().size(), 2u);
  conn->state("disconnected");
  // The fallback is noticed at the next broadcast. Picture 7 builds on pictures 5 and 6, which
  // went only to the track, so it is dropped and needKey set.
  s->broadcast(msgOf(7, false, false), false, false);
  EXPECT_TRUE(v->needKey) << "the pictures the track took are missing on the WebSocket";
  EXPECT_EQ(v->out.size(), 1u);
  s->broadcast(msgOf(8, false, true), false, true);
  EXPECT_EQ(v->out.size(), 2u);
  EXPECT_FALSE(v->needKey);
  s->broadcast(msgOf(9, false, false), false, false);
  EXPECT_EQ(v->out.size(), 3u) << "fell back once; the WebSocket goes on";
  s->setRtc(v, nullptr);
  made.peer->close();
}

TEST(DeskBroadcast, KeyRequestsReachTheCurrentTrackAndAReplacedTrackRestartsTheWebSocket) {
  auto s = bareSession();
  auto v = joined(*s, 0, false);
  auto first = std::make_shared<RecordingRtc>(true);
  struct Wants : RecordingRtc {
    using RecordingRtc::RecordingRtc;
    void wantKey() override { ++wanted; }
    int wanted = 0;
  };
  auto current = std::make_shared<Wants>(false);
  s->rtcWantKey(v);  // no track: nothing to do
  s->setRtc(v, current);
  EXPECT_FALSE(v->needKey) << "the first track replaced nothing";
  s->rtcWantKey(v);
  EXPECT_EQ(current->wanted, 1);
  // Replacing a track sets needKey even though the old one was never offered a picture.
  s->setRtc(v, first);
  EXPECT_TRUE(v->needKey);
  EXPECT_EQ(v->rtc, first);
  s->setRtc(v, nullptr);
  EXPECT_FALSE(v->rtc);
}

}  // namespace
}  // namespace host::desktop

namespace host::desktop {
namespace {

// A viewer joining a running capture starts from the last key frame at once, when that run is still small.
TEST(DeskBroadcast, ALateViewerStartsFromTheLastKeyFrame) {
  auto s = bareSession();
  auto cfg = msgOf(20, true, false);
  s->broadcast(cfg, true, false);
  s->broadcast(msgOf(10, false, false), false, false);  // before any key frame: nothing to start from
  auto key = msgOf(500, false, true), d1 = msgOf(30, false, false), d2 = msgOf(40, false, false);
  for (const auto& m : {key, d1, d2}) s->broadcast(m, false, m == key);
  auto late = newDeskViewer();
  s->addViewer(late);
  std::vector<videoMsg> got;
  while (auto m = late->out.tryTake()) got.push_back(*m);
  EXPECT_EQ(got, (std::vector<videoMsg>{cfg, key, d1, d2}));
  EXPECT_FALSE(late->needKey);
  EXPECT_EQ(late->sent, std::int64_t(key->size() + d1->size() + d2->size()));
  // It goes on with the next picture like everyone else.
  s->broadcast(msgOf(10, false, false), false, false);
  EXPECT_EQ(late->out.size(), 1u);
}

TEST(DeskBroadcast, ARunTooLongForAJoinerIsDroppedUntilTheNextKeyFrame) {
  struct Case {
    const char* what;
    size_t deltas, deltaSize;
    bool startsAtOnce;
  } cases[] = {
      {"a run of half the queue", deskViewerOut / 2 - 1, 10, true},
      {"one message more", deskViewerOut / 2, 10, false},
      {"half the window in bytes", 1, size_t(deskBacklogLimit / 2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = bareSession();
    s->broadcast(msgOf(20, true, false), true, false);
    s->broadcast(msgOf(100, false, true), false, true);
    for (size_t i = 0; i < c.deltas; ++i) s->broadcast(msgOf(c.deltaSize, false, false), false, false);
    auto late = newDeskViewer();
    s->addViewer(late);
    EXPECT_EQ(late->needKey, !c.startsAtOnce);
    EXPECT_EQ(late->out.size(), c.startsAtOnce ? c.deltas + 2 : 1u);
    // The next key frame starts a run again.
    s->broadcast(msgOf(100, false, true), false, true);
    auto next = newDeskViewer();
    s->addViewer(next);
    EXPECT_FALSE(next->needKey);
    EXPECT_EQ(next->out.size(), 2u);
  }
}

}  // namespace
}  // namespace host::desktop
