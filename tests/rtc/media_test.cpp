#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "rtc_fixture.h"
#include "test_stream.h"

namespace host::test {
namespace {

using namespace std::chrono_literals;

// A connected werift phone with the stream flowing at 30 per second from a thread of the test (the
// capture's role), playing the owner's part too: after a key request, units are held back until a key one.
class mediaTest : public rtcTest {
 protected:
  void SetUp() override {
    rtcTest::SetUp();
    if (IsSkipped()) return;
    std::string why;
    units_ = &testStreamUnits(&why);
    if (units_->empty()) GTEST_SKIP() << why;
    phone_ = phone();
    ASSERT_TRUE(phone_);
    auto got = stack_->answer(offerOf(*phone_), localIce(), log_.events());
    ASSERT_FALSE(got.err) << got.err.text();
    conn_ = std::move(got.conn);
    phone_->send({{"t", "answer"}, {"sdp", got.answerSdp}});
    ASSERT_TRUE(log_.waitUntil(15s, [&] { return !log_.states.empty() && log_.states.back() == "connected"; }));
    feeder_ = std::thread([this] { feed(); });
  }

  void TearDown() override {
    stop_ = true;
    if (feeder_.joinable()) feeder_.join();
    if (conn_) conn_->close();
  }

  void feed() {
    size_t i = 0;
    int seenKeys = 0;
    while (!stop_) {
      const std::string& unit = (*units_)[i++ % units_->size()];
      {
        std::lock_guard lock(log_.mu);
        if (log_.keyRequests != seenKeys) {
          seenKeys = log_.keyRequests;
          waitKey_ = true;
        }
      }
      if (waitKey_ && isKeyUnit(unit)) {
        waitKey_ = false;
        keysAfterRequest_++;
      }
      if (!waitKey_) conn_->writeSample(unit, std::chrono::nanoseconds(1'000'000'000 / 30));
      std::this_thread::sleep_for(33ms);
    }
  }

  int keyRequests() {
    std::lock_guard lock(log_.mu);
    return log_.keyRequests;
  }

  eventLog log_;
  const std::vector<std::string>* units_ = nullptr;
  std::unique_ptr<rtcPhone> phone_;
  std::unique_ptr<webrtc::rtcConnection> conn_;
  std::thread feeder_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> waitKey_{false};
  std::atomic<int> keysAfterRequest_{0};
};


bool hasNal(const Json& au, int type) {
  for (const auto& n : au["nals"])
    if (n.get<int>() == type) return true;
  return false;
}

TEST_F(mediaTest, UnitsArriveWhole) {
  // Single NAL, STAP-A and FU-A packets put back together: every unit's slices, and the SPS/PPS before IDRs.
  auto key = phone_->waitFor("au", 10s, [](const Json& au) { return hasNal(au, 5); });
  ASSERT_TRUE(key) << "no key frame reached the phone";
  EXPECT_TRUE(hasNal(*key, 7) && hasNal(*key, 8)) << key->dump();
  auto next = phone_->waitFor("au", 5s);
  ASSERT_TRUE(next);
  EXPECT_TRUE(hasNal(*next, 1)) << next->dump();
  EXPECT_EQ((*next)["pt"].get<int>(), 102);
  // Timestamps advance by the given duration: 1/30 s is 3000 ticks of the 90 kHz clock.
  auto a = phone_->waitFor("au", 5s), b = phone_->waitFor("au", 5s);
  ASSERT_TRUE(a && b);
  EXPECT_EQ((*b)["ts"].get<uint32_t>() - (*a)["ts"].get<uint32_t>(), 3000u);
}

TEST_F(mediaTest, PliAndFirEachReachTheOwnerAndTheNextUnitIsAKeyWithItsParameterSets) {
  ASSERT_TRUE(phone_->waitFor("au", 10s)) << "no picture reached the phone";
  for (const char* request : {"pli", "fir"}) {
    SCOPED_TRACE(request);
    // Some RTP sessions drop a key request that follows the last one from the same phone within two round
    // trips (half a second each when the phone's reports give no usable one): the requests are spaced.
    std::this_thread::sleep_for(1500ms);
    const int before = keyRequests();
    const int keysBefore = keysAfterRequest_;
    phone_->drain("au");
    phone_->send({{"t", request}});
    ASSERT_TRUE(log_.waitUntil(5s, [&] { return log_.keyRequests > before; }));
    // The owner held pictures back until the next key unit; the first one sent after it is what arrives.
    ASSERT_TRUE(eventually(5s, [&] { return keysAfterRequest_ > keysBefore; }));
    std::this_thread::sleep_for(300ms);
    auto aus = phone_->drain("au");
    auto firstKey = std::find_if(aus.begin(), aus.end(), [](const Json& au) { return hasNal(au, 5); });
    ASSERT_NE(firstKey, aus.end());
    EXPECT_TRUE(hasNal(*firstKey, 7) && hasNal(*firstKey, 8)) << firstKey->dump();
  }
}

TEST_F(mediaTest, NoEventAfterCloseReturns) {
  ASSERT_TRUE(phone_->waitFor("open", 10s));
  std::atomic<bool> sending{true};
  std::thread chatter([&] {
    for (int i = 0; sending && i < 400; ++i) {
      phone_->send({{"t", "send"}, {"data", "x"}});
      phone_->send({{"t", "pli"}});
      std::this_thread::sleep_for(5ms);
    }
  });
  ASSERT_TRUE(log_.waitUntil(5s, [&] { return !log_.data.empty(); }));
  stop_ = true;
  feeder_.join();
  conn_->close();
  size_t data, keys, states;
  {
    std::lock_guard lock(log_.mu);
    data = log_.data.size(), keys = log_.keyRequests, states = log_.states.size();
  }
  std::this_thread::sleep_for(500ms);
  sending = false;
  chatter.join();
  std::lock_guard lock(log_.mu);
  EXPECT_EQ(log_.data.size(), data);
  EXPECT_EQ(log_.keyRequests, int(keys));
  EXPECT_EQ(log_.states.size(), states);
}

}  // namespace
}  // namespace host::test
