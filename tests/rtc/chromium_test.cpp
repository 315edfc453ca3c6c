// The stack against chromium itself: its offer (many H.264 formats, RTX, mDNS off), and a libx264 stream
// whose real profile (42c0..) differs from the negotiated 42e01f must decode to the picture that was sent.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "rtc_fixture.h"
#include "test_stream.h"

namespace host::test {
namespace {

using namespace std::chrono_literals;

class chromiumTest : public rtcTest {};

TEST_F(chromiumTest, ShowsThePictureSentAndSpeaksOverTheDataChannel) {
  if (!std::filesystem::exists("/usr/bin/chromium")) GTEST_SKIP() << "chromium is not installed";
  std::string why;
  // An empty list means no stream could be had; why then holds the reason, and the test skips
  // instead of failing.
  const auto& units = quadrantStreamUnits(&why);
  if (units.empty()) GTEST_SKIP() << why;
  auto p = rtcPhone::start(Json(), &why, "chromium_phone.js");
  ASSERT_TRUE(p) << why;
  std::string offer = offerOf(*p);
  ASSERT_FALSE(offer.empty());
  eventLog log;
  auto got = stack_->answer(offer, localIce(), log.events());
  ASSERT_FALSE(got.err) << got.err.text();
  EXPECT_NE(got.answerSdp.find("profile-level-id=42e01f"), std::string::npos) << got.answerSdp;
  p->send({{"t", "answer"}, {"sdp", got.answerSdp}});
  ASSERT_TRUE(log.waitUntil(15s, [&] { return !log.states.empty() && log.states.back() == "connected"; }));

  std::atomic<bool> stop{false};
  // Loops over the units until stop is set, so pictures keep coming while the page is asked for
  // stats and pixels. Each sample lasts 1'000'000'000 / 30 = 33,333,333 ns, close to the 33 ms
  // sleep.
  std::thread feeder([&] {
    for (size_t i = 0; !stop; ++i) {
      got.conn->writeSample(units[i % units.size()], std::chrono::nanoseconds(1'000'000'000 / 30));
      std::this_thread::sleep_for(33ms);
    }
  });
  // Stats without a frames field count as 0, so the wait goes on until a report shows at least 10.
  auto decoded = p->waitFor("stats", 15s, [](const Json& s) { return s.value("frames", 0) >= 10; });
  Json points = Json::array();
  // Sent in kQuadrants order, which is what lets rgb[i] be compared with kQuadrants[i] below.
  for (const quadrant& q : kQuadrants) points.push_back({q.x, q.y});
  p->send({{"t", "pixels"}, {"points", points}});
  auto pixels = p->waitFor("pixels", 10s);
  ASSERT_TRUE(p->waitFor("open", 5s)) << "the data channel did not open";
  p->send({{"t", "send"}, {"data", "{\"t\":\"kf\"}"}});
  EXPECT_TRUE(log.waitUntil(5s, [&] { return !log.data.empty(); }));
  // The feeder writes to got.conn, so it is stopped and joined before the connection closes.
  stop = true;
  feeder.join();
  got.conn->close();
  ASSERT_TRUE(decoded) << "chromium decoded fewer than 10 frames";
  EXPECT_EQ(decoded->value("width", 0), 320);
  EXPECT_EQ(decoded->value("height", 0), 240);
  ASSERT_TRUE(pixels) << "the page gave no pixels";
  const Json& rgb = (*pixels)["rgb"];
  // Must be an ASSERT: the loop runs to rgb.size() and would index past kQuadrants if the page
  // returned more colours.
  ASSERT_EQ(rgb.size(), std::size(kQuadrants));
  for (size_t i = 0; i < rgb.size(); ++i) {
    const quadrant& q = kQuadrants[i];
    SCOPED_TRACE("pixel " + std::to_string(q.x) + "," + std::to_string(q.y) + ": " + rgb[i].dump());
    // Colour conversion and H.264's rounding move each channel a little, never far.
    EXPECT_NEAR(rgb[i][0].get<int>(), q.r, 40);
    // The bound is inclusive: a sent value of 200 accepts 160 through 240.
    EXPECT_NEAR(rgb[i][1].get<int>(), q.g, 40);
    EXPECT_NEAR(rgb[i][2].get<int>(), q.b, 40);
  }
  // The event callbacks append to log.data under this mutex.
  std::lock_guard lock(log.mu);
  ASSERT_FALSE(log.data.empty());
  EXPECT_EQ(log.data.front(), "{\"t\":\"kf\"}");
}

}  // namespace
}  // namespace host::test
