/*
 * Drives the low-picture-quality switch on a hand-moved clock, checking the minimum gap between
 * switches and the lapse of the low state. The fixture swaps its clock into the shared deskTimes()
 * and resets the quality state before and after each test, so no test depends on what another left
 * behind.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "desktop/capture_quality.h"
#include "desktop/desk_times.h"
#include "log_capture.h"

namespace host::desktop {
namespace {

using namespace std::chrono_literals;

// The quality state on a clock the test moves by hand.
class DeskQuality : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = deskTimes();
    // The lambda reads now_ through this, so it must not outlive the fixture; TearDown puts the
    // saved timing back.
    deskTimes().now = [this] { return now_; };
    resetDeskQuality();
  }
  void TearDown() override {
    resetDeskQuality();
    deskTimes() = saved_;
  }
  void advance(std::chrono::milliseconds d) { now_ += d; }

  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point() + 1000h;
  deskTiming saved_;
};

TEST_F(DeskQuality, SwitchesAtMostOncePerGapAndLogsEachSwitch) {
  test::LogCapture log;
  EXPECT_FALSE(setDeskQ(false)) << "already normal";
  EXPECT_TRUE(setDeskQ(true));
  EXPECT_TRUE(deskLowQ());
  advance(29s);
  EXPECT_FALSE(setDeskQ(false)) << "within 30 s of the last switch: dropped";
  EXPECT_TRUE(deskLowQ());
  // 29 s + 1.001 s = 30.001 s since the accepted switch: the dropped request did not restart the
  // gap.
  advance(1001ms);
  EXPECT_TRUE(setDeskQ(false));
  EXPECT_FALSE(deskLowQ());
  EXPECT_EQ(log.starting("畫質切換"),
            (std::vector<std::string>{"畫質切換：省畫質 = true", "畫質切換：省畫質 = false"}));
}

TEST_F(DeskQuality, LowLapsesTenMinutesAfterTheLastRequestEvenADroppedOne) {
  ASSERT_TRUE(setDeskQ(true));
  advance(20s);
  EXPECT_FALSE(setDeskQ(true)) << "no change";
  advance(590s);  // 610 s after the switch, 590 s after the refreshed request
  EXPECT_TRUE(deskLowQ());
  // 590 s + 10.001 s = 600.001 s since the repeated request, just past the limit.
  advance(10001ms);
  EXPECT_FALSE(deskLowQ());
}

TEST_F(DeskQuality, ExpiryIsSeenOnlyWhenReadSoAStaleLowStillSwitchesBack) {
  ASSERT_TRUE(setDeskQ(true));
  advance(700s);
  test::LogCapture log;
  EXPECT_TRUE(setDeskQ(false)) << "the stored value is compared, not the lapsed one";
  EXPECT_TRUE(log.has("畫質切換：省畫質 = false"));
}

TEST_F(DeskQuality, ExactlyTenMinutesIsStillLow) {
  ASSERT_TRUE(setDeskQ(true));
  advance(600s);
  EXPECT_TRUE(deskLowQ());
  advance(1ms);
  EXPECT_FALSE(deskLowQ());
}

}  // namespace
}  // namespace host::desktop
