/*
 * Drives a WebRTC peer over a fake stack that records samples and lets the test play the remote
 * side: connection states, key requests and data messages. The fixture creates a peer through
 * newRTCPeer, takes the stack's latest connection, and moves the clock by hand. Its tests cover
 * when pictures are accepted, dropped or declined, and the queue of incoming messages. The
 * negotiation tests work without the fixture and look at the ICE settings passed on, the errors
 * returned and the answer message.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fake_rtc_stack.h"
#include "log_capture.h"
#include "webrtc/offer_redact.h"
#include "webrtc/rtc_api.h"
#include "webrtc/rtc_peer.h"

namespace host::webrtc {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A peer on the fake stack, with a clock the test moves and a count of its key requests.
class RtcPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are shared by the whole process, so they are saved here and put back in
    // TearDown.
    saved_ = rtcSettings();
    // Time stands still unless a test changes now_, which makes the sample durations exact.
    rtcSettings().now = [this] { return now_; };
    // As the viewer does: a key request makes its current peer wait for a key frame.
    auto made = newRTCPeer("v=0\r\n", [this] {
      ++keyRequests_;
      // peer_ is assigned after newRTCPeer returns, so it is still null for a request made during
      // the call.
      if (peer_) peer_->wantKey();
    });
    ASSERT_FALSE(made.err) << made.err.text();
    peer_ = made.peer;
    conn_ = fake_.stack->latest();
    ASSERT_TRUE(conn_);
  }
  void TearDown() override {
    // The peer goes first, while the clock it may read is still in place.
    peer_.reset();
    rtcSettings() = saved_;
  }
  std::vector<std::string> sampleData() {
    std::vector<std::string> out;
    for (const auto& s : conn_->samples()) out.push_back(s.data);
    return out;
  }

  // Declared before the peer and the connection, so it is destroyed after both.
  test::ScopedFakeRtc fake_;
  rtcProcessSettings saved_;
  Clock::time_point now_ = Clock::time_point() + 1h;
  int keyRequests_ = 0;
  std::shared_ptr<rtcPeer> peer_;
  std::shared_ptr<test::FakeRtcStack::Conn> conn_;
};

// The steps run on one peer, so each depends on those before it. S0 is declined and not kept,
// which leaves room for seed S1, and K1 goes out as S1K1. The write of S3 replaces S1, seed S4
// changes nothing, and K2 goes out as S3K2.
TEST_F(RtcPeerTest, PicturesGoOutOnlyWhileUpAndFromAKeyFrameWithItsParameterSets) {
  enum Op { kState, kSeed, kWrite, kKeyRequest };
  struct Step {
    Op op;
    std::string arg;
    bool config = false, key = false;
    // True does not mean sent: D1 is handled yet dropped, while false leaves the picture to the
    // WebSocket.
    bool handled = true;            // what write() answers
    std::vector<std::string> sent;  // samples written so far
  } steps[] = {
      {kWrite, "K0", false, true, false, {}},  // before the connection is up: the WebSocket takes it
      {kWrite, "S0", true, false, false, {}},
      {kSeed, "S1"},
      {kSeed, "S2", false, false, true, {}},  // a stored set is never overwritten by a seed
      {kState, "connecting"},
      {kWrite, "D0", false, false, false, {}},
      {kState, "connected"},
      {kWrite, "D1", false, false, true, {}},  // dropped until a key frame
      {kWrite, "K1", false, true, true, {"S1K1"}},
      {kWrite, "D2", false, false, true, {"S1K1", "D2"}},
      {kWrite, "S3", true, false, true, {"S1K1", "D2"}},  // a later parameter-set write replaces them
      {kSeed, "S4", false, false, true, {"S1K1", "D2"}},
      {kWrite, "K2", false, true, true, {"S1K1", "D2", "S3K2"}},
      {kKeyRequest, ""},  // the phone lost a picture
      {kWrite, "D3", false, false, true, {"S1K1", "D2", "S3K2"}},
      {kWrite, "K3", false, true, true, {"S1K1", "D2", "S3K2", "S3K3"}},
      {kState, "disconnected"},
      {kWrite, "D4", false, false, false, {"S1K1", "D2", "S3K2", "S3K3"}},
  };
  std::vector<std::string> sent;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " " + s.arg);
    switch (s.op) {
      // State changes and key requests skip the sample check below; the next write or seed
      // compares the whole list again.
      case kState: conn_->state(s.arg); continue;
      case kSeed: peer_->seedCfg(s.arg); break;
      case kKeyRequest: conn_->keyRequest(); continue;
      case kWrite: EXPECT_EQ(peer_->write(s.arg, s.config, s.key), s.handled); break;
    }
    EXPECT_EQ(sampleData(), s.sent);
  }
}

// takeFellBack() reads and clears: it gives true once for each time the track was up and a later
// write was declined. Declined writes before the first connection do not count, and a new
// connection arms it again. A parameter-set write counts as well as a picture, as the last case
// shows.
TEST_F(RtcPeerTest, AWriteDeclinedAfterTheTrackWasUpReportsTheFallBackOnce) {
  EXPECT_FALSE(peer_->write("D", false, false));
  EXPECT_FALSE(peer_->takeFellBack()) << "never up: the WebSocket had every picture";
  conn_->state("connected");
  EXPECT_TRUE(peer_->write("K", false, true));
  EXPECT_FALSE(peer_->takeFellBack());
  conn_->state("disconnected");
  EXPECT_FALSE(peer_->write("D", false, false));
  EXPECT_TRUE(peer_->takeFellBack());
  EXPECT_FALSE(peer_->write("D", false, false));
  EXPECT_FALSE(peer_->takeFellBack()) << "once";
  conn_->state("connected");
  conn_->state("failed");
  EXPECT_FALSE(peer_->write("S", true, false));
  EXPECT_TRUE(peer_->takeFellBack()) << "again after it came back up";
}

// The first sample gets 33ms although the clock moved 5000ms, because there is no earlier write to
// measure from. The others get the step since the write before: 40ms, 0ms and 17ms.
TEST_F(RtcPeerTest, SampleDurationsAre33MsFirstThenMeasuredBetweenWrites) {
  conn_->state("connected");
  struct {
    std::chrono::milliseconds advance;
    bool key;
  } writes[] = {{5000ms, true}, {40ms, false}, {0ms, false}, {17ms, true}};
  for (const auto& w : writes) {
    now_ += w.advance;
    peer_->write("P", false, w.key);
  }
  auto samples = conn_->samples();
  ASSERT_EQ(samples.size(), 4u);
  std::vector<std::chrono::nanoseconds> durations;
  for (const auto& s : samples) durations.push_back(s.duration);
  EXPECT_EQ(durations, (std::vector<std::chrono::nanoseconds>{33ms, 40ms, 0ms, 17ms}));
}

// Reaching "connected" adds one key request and the phone's own adds another, while "connecting"
// and "disconnected" add none. The log holds the three state lines and nothing for the requests.
TEST_F(RtcPeerTest, ConnectingLogsAndAsksForAKeyFrameAndPhoneRequestsDoToo) {
  test::LogCapture log;
  conn_->state("connecting");
  EXPECT_EQ(keyRequests_, 0);
  conn_->state("connected");
  EXPECT_EQ(keyRequests_, 1);
  conn_->keyRequest();
  EXPECT_EQ(keyRequests_, 2);
  conn_->state("disconnected");
  EXPECT_EQ(keyRequests_, 2);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"WebRTC 狀態: connecting", "WebRTC 狀態: connected",
                                                   "WebRTC 狀態: disconnected"}));
}

TEST_F(RtcPeerTest, DataChannelMessagesQueueUpTo256AndOversizedOnesAreDropped) {
  conn_->data(std::string(rtcMessageLimit + 1, 'x'));
  conn_->data(std::string(rtcMessageLimit, 'y'));
  // The message of exactly the limit was accepted, so these 255 fill the queue to 256.
  for (int i = 1; i < 256; ++i) conn_->data(std::to_string(i));
  conn_->data("one too many");
  auto& in = *peer_->in();
  ASSERT_EQ(in.size(), 256u);
  // The oldest message is still in front: a full queue drops the new message, not an old one.
  EXPECT_EQ(in.tryTake().value(), std::string(rtcMessageLimit, 'y'));
  EXPECT_EQ(in.tryTake().value(), "1");
  // Two messages were taken, so there is space again and this one ends up last.
  conn_->data("room again");
  std::string last;
  while (auto m = in.tryTake()) last = *m;
  EXPECT_EQ(last, "room again");
  EXPECT_FALSE(conn_->closed()) << "an oversized message does not end the connection";
}

TEST_F(RtcPeerTest, CloseEndsTheConnectionOnceAndTheTrackTakesNothingMore) {
  conn_->state("connected");
  peer_->close();
  EXPECT_TRUE(conn_->closed());
  peer_->close();
  // The same write would be accepted while connected; after close() it is declined, and the second
  // close() has done no harm.
  EXPECT_FALSE(peer_->write("K", false, true));
  EXPECT_TRUE(conn_->samples().empty());
}

TEST(RtcNegotiation, AnOfferIsAnsweredWithTheProcessIceSettings) {
  test::ScopedFakeRtc fake;
  auto made = newRTCPeer("offer one", nullptr);
  ASSERT_FALSE(made.err) << made.err.text();
  EXPECT_TRUE(made.peer);
  EXPECT_EQ(made.answerSdp, "answer to 1");
  EXPECT_EQ(fake.stack->offers(), std::vector<std::string>{"offer one"});
  rtcIceSettings ice = fake.stack->ice();
  EXPECT_EQ(ice.stunUrls, (std::vector<std::string>{"stun:stun.cloudflare.com:3478", "stun:stun.l.google.com:19302"}));
  EXPECT_EQ(ice.disconnectedAfter, 5s);
  EXPECT_EQ(ice.failedAfter, 15s);
  EXPECT_EQ(ice.keepAlive, 2s);
  EXPECT_EQ(ice.gatherLimit, 4s);

  // Restored straight after the second negotiation and before the assertions, so a failing one
  // cannot leave the changed settings to later tests.
  auto saved = rtcSettings();
  rtcSettings().ice.stunUrls = {"stun:127.0.0.1:3478"};
  rtcSettings().ice.gatherLimit = 100ms;
  made.peer->close();
  made = newRTCPeer("offer two", nullptr);
  rtcSettings() = saved;
  ASSERT_FALSE(made.err) << made.err.text();
  EXPECT_EQ(fake.stack->ice().stunUrls, std::vector<std::string>{"stun:127.0.0.1:3478"});
  EXPECT_EQ(fake.stack->ice().gatherLimit, 100ms);
}

TEST(RtcNegotiation, FailuresLeaveNothingOpenAndKeepTheOfferOutOfTheError) {
  const std::string offer = "v=0\r\na=ice-ufrag:abcd\r\na=ice-pwd:s3cretpasswordvalue12345\r\n";
  test::ScopedFakeRtc fake;
  // The fake's error quotes the whole offer, password included, which is the text that must not
  // come back to the caller.
  fake.stack->failWith("cannot parse offer: " + offer);
  auto made = newRTCPeer(offer, nullptr);
  ASSERT_TRUE(made.err);
  EXPECT_FALSE(made.peer);
  EXPECT_EQ(made.err.text(), "cannot parse offer: (SDP)");
  EXPECT_TRUE(fake.stack->conns().empty());

  // Without a stack, every offer fails with the reason there is none.
  rtcAPI none({nullptr, "這個版本不支援 WebRTC"});
  rtcNegotiated refused = none.answer(offer, {});
  EXPECT_FALSE(refused.conn);
  EXPECT_EQ(refused.err.text(), "這個版本不支援 WebRTC");
}

// Two things are replaced: the offer as a whole becomes (SDP), and each ice-pwd value found in it
// becomes ***, wherever it appears. The offer is also recognised without its final line break,
// which gives "bad: (SDP)." in the third case.
TEST(RtcNegotiation, ErrorsLoseTheOfferAndItsIcePassword) {
  const std::string offer = "v=0\r\na=ice-pwd:PW1234567890abcdefghij\r\nm=video\na=ice-pwd:second\n";
  struct {
    std::string err, want;
  } cases[] = {
      {"plain failure", "plain failure"},
      {"bad: " + offer, "bad: (SDP)"}, {"bad: " + offer.substr(0, offer.size() - 1) + ".", "bad: (SDP)."},
      {"line a=ice-pwd:PW1234567890abcdefghij rejected", "line a=ice-pwd:*** rejected"},
      {"PW1234567890abcdefghij and second", "*** and ***"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(withoutOffer(c.err, offer), c.want) << c.err;
  // An empty value must not be searched for, since an empty string matches at every position.
  EXPECT_EQ(withoutOffer("x a=ice-pwd: y", "a=ice-pwd:\r\nm=video\r\n"), "x a=ice-pwd: y") << "an empty password";
  EXPECT_EQ(withoutOffer("error", ""), "error");
  // The password is D, a letter that also occurs in the mark (SDP). The mark stays whole and just
  // the D outside it becomes ***.
  EXPECT_EQ(withoutOffer("[a=ice-pwd:D] D", "a=ice-pwd:D"), "[(SDP)] ***") << "a mark put in is not cut again";
}

// The line breaks in the SDP come out as the escapes \r\n, so the message stays on one line, with
// "sdp" before "t".
TEST(RtcNegotiation, TheAnswerMessageIsWrittenByTheJsonWriter) {
  EXPECT_EQ(rtcAnswerJSON("v=0\r\na=candidate:1 1 udp 1 10.0.0.1 5000 typ host\r\n"),
            R"({"sdp":"v=0\r\na=candidate:1 1 udp 1 10.0.0.1 5000 typ host\r\n","t":"rtc-answer"})");
  EXPECT_EQ(rtcAnswerJSON(""), R"({"sdp":"","t":"rtc-answer"})");
}

}  // namespace
}  // namespace host::webrtc
