#include <gtest/gtest.h>

#include <thread>

#include "core/options.h"
#include "net/server_fixture.h"
#include "stream/timing.h"
#include "stream/ws_handler.h"
#include "loop_session.h"
#include "test_folder.h"
#include "ws_viewer.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// "/ws" over a session whose server is the test, so the test controls the video's size and pace.
class WsFlowTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = streamTimes();
    streamTimes().viewerSendLimit = 500ms;
    streamTimes().idleEnd = 200ms;
    options().tools = folder_.path();
    net::Router router;
    router.add("/ws", handleWS);
    // The lambda holds its own copy of the router, because the local one ends with SetUp while the
    // server runs on.
    server_ = std::make_unique<net::TestServer>([router](net::Response& w, net::Request& r) { router.serve(w, r); });
  }
  void TearDown() override {
    // The server ends before the shared times and options change back, so it no longer serves
    // requests with half-restored settings.
    server_.reset();
    streamTimes() = saved_;
    options() = Options();
  }
  std::string url(int index) const { return server_->wsUrl("/ws?i=" + std::to_string(index)); }
  static size_t viewerCount(const test::LoopSession& loop) {
    std::lock_guard lock(loop.s->mu);
    return loop.s->viewers.size();
  }
  // Polls for up to 500 × 10 ms, about five seconds, and returns false if the count never matches.
  static bool waitViewers(const test::LoopSession& loop, size_t n) {
    for (int i = 0; i < 500; ++i) {
      if (viewerCount(loop) == n) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  streamTiming saved_;
  test::TempFolder folder_;
  std::unique_ptr<net::TestServer> server_;
};

TEST_F(WsFlowTest, AViewerThatStopsReadingIsCutOffWhileAnotherKeepsEveryFrame) {
  auto loop = test::LoopSession::make(910);
  loop.feed("h264" + test::sizePacket(720, 1280) + test::videoPacket("SPS", true, false, 0));
  auto fast = test::ViewerClient::open(url(910), true);
  ASSERT_TRUE(fast);
  // The stalled phone acknowledges everything sent so far, over and over, but never reads.
  auto stalled = net::dialWebSocket(url(910));
  ASSERT_TRUE(stalled.ok());
  ASSERT_TRUE(waitViewers(loop, 2));
  const int frames = 240;
  std::string picture(200 * 1024, 'v');
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    stalled.value->sendText(R"({"t":"a","n":1000000000000})");  // counts as all sent: the window stays open
    loop.feed(test::videoPacket(picture, false, i % 60 == 0, std::uint64_t(i) * 16666));
    std::this_thread::sleep_until(start + i * 16666us);
  }
  EXPECT_TRUE(waitViewers(loop, 1)) << "the send limit ended the stalled viewer";
  for (int i = 0; i < 300 && fast->videoMessages() < frames + 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(fast->videoMessages(), frames + 1) << "configuration and every picture";
  stalled.value->closeNow();
}

TEST_F(WsFlowTest, AViewerThatNeverAcknowledgesStopsAfterThreeMebibytes) {
  auto loop = test::LoopSession::make(911);
  loop.feed("h264" + test::videoPacket("SPS", true, false, 0));
  auto silent = test::ViewerClient::open(url(911), false);
  auto acking = test::ViewerClient::open(url(911), true);
  ASSERT_TRUE(silent && acking);
  ASSERT_TRUE(waitViewers(loop, 2));
  std::string picture(100 * 1024, 'p');
  const int frames = 60;
  for (int i = 0; i < frames; ++i) {
    loop.feed(test::videoPacket(picture, false, i % 20 == 0, 0));
    std::this_thread::sleep_for(16ms);  // the server's pace
  }
  loop.feed(test::videoPacket("SPS2", true, false, 0));
  for (int i = 0; i < 300 && acking->videoMessages() < frames + 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(acking->videoMessages(), frames + 2);
  // Gives a picture wrongly sent to the silent viewer time to arrive before the exact counts
  // below.
  std::this_thread::sleep_for(100ms);
  const std::int64_t msg = std::int64_t(picture.size() + 13);
  // 31 pictures fit the window (31 × 102413 bytes > 3 MiB is reached with the 31st), then only configurations.
  EXPECT_EQ(silent->videoMessages(), 1 + 31 + 1);
  // Two 13-byte headers, "SPS" and "SPS2", then 31 whole pictures.
  EXPECT_EQ(silent->videoBytes(), 2 * 13 + 3 + 4 + 31 * msg);
  std::string last;
  while (auto m = silent->next(100ms)) if (m->binary) last = m->data;
  EXPECT_EQ(last.substr(13), "SPS2");
}

TEST_F(WsFlowTest, ReadLimitEndsTheConnectionAboveSixtyFourKibibytes) {
  auto loop = test::LoopSession::make(912);
  auto v = test::ViewerClient::open(url(912), false);
  ASSERT_TRUE(v);
  ASSERT_TRUE(waitViewers(loop, 1));
  // The JSON around the letters takes 22 bytes, 20 before and 2 after, so the message is exactly
  // 65536 bytes.
  std::string fits = R"({"t":"text","text":")" + std::string(65536 - 22, 'a') + "\"}";
  ASSERT_EQ(fits.size(), 65536u);
  v->send(fits);
  // A pong proves that the connection outlived the message before it.
  v->send(R"({"t":"ping"})");
  bool pong = false;
  while (auto t = v->nextText(2s))
    if (*t == R"({"t":"pong"})") {
      pong = true;
      break;
    }
  EXPECT_TRUE(pong);
  // The trailing space leaves the JSON valid, so the size of 65537 bytes is what ends the
  // connection.
  v->send(fits + " ");
  EXPECT_TRUE(v->waitEnded(3s));
  EXPECT_TRUE(waitViewers(loop, 0));
}

}  // namespace
}  // namespace host
