/*
 * Measures the gate that makes emulator starts wait for each other, and checks which devices it
 * applies to. A holder gets a token from acquireStaggerGate and hands it back to
 * releaseStaggerGate, while another thread notes when it is let in. The fixture shortens the
 * gate's times so that the waits stay brief, and puts them and the environment variable back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/system.h"
#include "stream/stagger.h"
#include "stream/timing.h"

namespace host {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

class StaggerTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = streamTimes();
    // Set before the sleep below, which lasts for this shortened gap.
    streamTimes().gateGap = 150ms;
    streamTimes().gateWait = 400ms;
    env_ = platform::getEnv("CORVANE_EMU_STAGGER").value_or("");
    // Let any earlier holder's gap pass.
    std::this_thread::sleep_for(streamTimes().gateGap);
  }
  void TearDown() override {
    streamTimes() = saved_;
    platform::setEnv("CORVANE_EMU_STAGGER", env_);
  }
  streamTiming saved_;
  std::string env_;
};

TEST_F(StaggerTest, OnlyEmulatorsOutsideMuMuWithTheSwitchOn) {
  struct Case {
    deviceFields d;
    bool stagger;
    std::string env;
    bool gated;
  } cases[] = {
      {{.Index = 0}, true, "1", true},
      {{.Index = 200}, true, "1", true},
      {{.Index = 0}, false, "1", false},
      {{.Index = 0}, true, "", false},
      {{.Index = 0}, true, "true", false},
      {{.Index = 300}, true, "1", false},
      {{.Index = 399}, true, "1", false},
      {{.Index = 100, .Phone = true}, true, "1", false},
  };
  for (const auto& c : cases) {
    platform::setEnv("CORVANE_EMU_STAGGER", c.env);
    EXPECT_EQ(staggerApplies(c.d, c.stagger), c.gated) << c.d.Index << " " << c.env;
  }
}

TEST_F(StaggerTest, SecondStartWaitsForTheFirstPictureAndTheGap) {
  auto first = acquireStaggerGate();
  clock::time_point released, acquired;
  std::thread second([&] {
    auto token = acquireStaggerGate();
    acquired = clock::now();
    releaseStaggerGate(token);
  });
  std::this_thread::sleep_for(100ms);
  // Taken before the release, so the measured wait cannot come out shorter than the real one. The
  // other thread's time is read only after join, which orders the two.
  released = clock::now();
  releaseStaggerGate(first);
  second.join();
  EXPECT_GE(acquired - released, streamTimes().gateGap);
  EXPECT_LT(acquired - released, streamTimes().gateWait) << "woken by the release, not by the time-out";
}

TEST_F(StaggerTest, AHolderWithoutPictureLosesTheGateAfterTheWait) {
  auto silent = acquireStaggerGate();
  auto begin = clock::now();
  auto next = acquireStaggerGate();
  EXPECT_GE(clock::now() - begin, streamTimes().gateWait);
  // The late release of the first holder does not let the gate go from under the second.
  releaseStaggerGate(silent);
  clock::time_point third;
  std::thread waiter([&] {
    auto token = acquireStaggerGate();
    third = clock::now();
    releaseStaggerGate(token);
  });
  // Longer than the 150 ms gap and shorter than the 400 ms wait: had the late release freed the
  // gate, the waiter would be in before releasedAt, and it cannot yet have timed out.
  std::this_thread::sleep_for(250ms);
  auto releasedAt = clock::now();
  releaseStaggerGate(next);
  waiter.join();
  EXPECT_GE(third, releasedAt);
}

}  // namespace
}  // namespace host
