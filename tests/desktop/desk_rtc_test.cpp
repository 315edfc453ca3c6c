// A desktop viewer's WebRTC offers, replacements and end, on a session without a capture.
#include <gtest/gtest.h>

#include <string>

#include "desktop/desk_rtc.h"
#include "desktop/desk_session.h"
#include "fake_rtc_stack.h"
#include "log_capture.h"

namespace host::desktop {
namespace {

// Carries ICE credential lines so that the failure test can check that they stay out of the log.
const std::string kOffer = "v=0\r\na=ice-ufrag:ufrg\r\na=ice-pwd:aaaabbbbccccddddeeeeffff\r\n";

struct Viewing {
  deskSessionPtr s = std::make_shared<deskSession>("", nullptr, 0, 0);
  viewerPtr v = newDeskViewer();
  Viewing() { s->addViewer(v); }
};

TEST(DeskRtc, AnOfferIsAnsweredAndASecondReplacesAndClosesTheFirst) {
  test::ScopedFakeRtc fake;
  Viewing w;
  w.v->needKey = false;
  {
    // The inner block ends this object while the fake stack and the viewer live on, so the checks
    // after it see what its destructor does: it closes the current connection and empties the
    // viewer's rtc slot.
    deskRtc rtc(w.s, w.v);
    EXPECT_FALSE(rtc.incoming());
    // The fake numbers its answers, so "answer to 1" and later "answer to 2" show that each offer
    // got a connection of its own.
    EXPECT_EQ(rtc.offer(kOffer).value_or("(none)"), R"({"sdp":"answer to 1","t":"rtc-answer"})");
    auto first = fake.stack->latest();
    ASSERT_TRUE(w.v->rtc);
    auto firstIn = rtc.incoming();
    ASSERT_TRUE(firstIn);
    first->data(R"({"t":"ping"})");
    EXPECT_EQ(firstIn->tryTake().value_or("(none)"), R"({"t":"ping"})");

    EXPECT_EQ(rtc.offer(kOffer).value_or("(none)"), R"({"sdp":"answer to 2","t":"rtc-answer"})");
    auto second = fake.stack->latest();
    EXPECT_TRUE(first->closed());
    EXPECT_FALSE(second->closed());
    // Each connection has its own incoming queue, so a reader must fetch it again after a new
    // offer.
    EXPECT_NE(rtc.incoming(), firstIn);

    // A key request of either connection reaches the viewer's current track.
    second->state("connected");
    w.s->broadcast(frame("K", false, true, 0), false, true);
    first->keyRequest();  // closed: the stack says nothing more
    second->keyRequest();
    w.s->broadcast(frame("D", false, false, 0), false, false);
    w.s->broadcast(frame("K2", false, true, 0), false, true);
    // Of K, D and K2 the track takes the first and the last: the key request made it skip D.
    ASSERT_EQ(second->samples().size(), 2u);
    EXPECT_EQ(second->samples()[1].data, "K2") << "the picture after the loss report waited for a key frame";
  }
  EXPECT_TRUE(fake.stack->latest()->closed()) << "closed at the end";
  EXPECT_FALSE(w.v->rtc);
}

TEST(DeskRtc, AFailedNegotiationIsLoggedWithoutTheOfferAndChangesNothing) {
  test::ScopedFakeRtc fake;
  fake.stack->failWith("offer rejected: " + kOffer);
  Viewing w;
  test::LogCapture log;
  deskRtc rtc(w.s, w.v);
  EXPECT_FALSE(rtc.offer(kOffer));
  EXPECT_FALSE(w.v->rtc);
  EXPECT_FALSE(rtc.incoming());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"WebRTC 失敗: offer rejected: (SDP)"});
  EXPECT_EQ(log.text().find("aaaabbbbccccddddeeeeffff"), std::string::npos);
}

TEST(DeskRtc, TheSystemsOwnStackRefusesAnOfferWithoutVideoAndSaysWhyWithoutQuotingIt) {
  // No stand-in: the stack both systems are built with, which answers real offers (tests/rtc, tests/wine).
  Viewing w;
  test::LogCapture log;
  deskRtc rtc(w.s, w.v);
  EXPECT_FALSE(rtc.offer(kOffer));
  EXPECT_FALSE(w.v->rtc);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("WebRTC 失敗: ", 0), 0u) << log.lines()[0];
  EXPECT_EQ(log.lines()[0].find("不支援"), std::string::npos) << log.lines()[0];
  EXPECT_EQ(log.text().find("aaaabbbbccccddddeeeeffff"), std::string::npos);
}

}  // namespace
}  // namespace host::desktop
