/*
 * Tests audioHub with a capture that records nothing, so the test decides when a run ends and how.
 * The capture function counts its call and blocks on a queue; end() supplies the value the run
 * returns, true for the idle rule and false for a failure. The hub runs it away from the test's
 * thread, so the tests poll the call count and hub.running before they check. Each test ends its
 * last run, as a blocked capture would keep the hub running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/audio_hub.h"
#include "log_capture.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// A capture that the test ends: each run counts itself and waits for the test to say how it ended.
class scriptedCapture {
 public:
  // The function keeps a pointer to this object, so the object must outlive the hub; the tests
  // declare it first for that reason.
  audioHub::captureFn fn() {
    return [this](audioHub&) {
      ++calls_;
      return endings_.take().value_or(false);
    };
  }
  // Ends the current run: by the idle rule, or as a failure.
  void end(bool idle) { endings_.offer(idle); }
  // Polls for up to 2.5 s. The final comparison is for equality, so a call too many fails as well.
  bool waitCalls(int n) const {
    for (int i = 0; i < 250 && calls_ < n; ++i) std::this_thread::sleep_for(10ms);
    return calls_ == n;
  }
  int calls() const { return calls_; }

 private:
  std::atomic<int> calls_{0};
  // A queue keeps an ending that is offered before the run has reached take().
  BoundedQueue<bool> endings_{8};
};

bool running(audioHub& hub) {
  // The hub's own thread changes running, so it is read under the hub's mutex.
  std::lock_guard lock(hub.mu);
  return hub.running;
}

bool waitStopped(audioHub& hub) {
  for (int i = 0; i < 250 && running(hub); ++i) std::this_thread::sleep_for(10ms);
  return !running(hub);
}

audioFrame frameOf(const std::string& bytes) { return std::make_shared<const std::string>(bytes); }

TEST(AudioHub, BroadcastSharesOneBufferAndPassesOverFullQueues) {
  scriptedCapture capture;
  audioHub hub(capture.fn());
  auto a = hub.add();
  auto b = hub.add();
  auto full = hub.add();
  ASSERT_TRUE(capture.waitCalls(1));
  EXPECT_EQ(hub.count(), 3u);
  for (size_t i = 0; i < audioHub::queueFrames; ++i) hub.broadcast(frameOf("old"));
  ASSERT_TRUE(a->tryTake() && b->tryTake());  // a and b have room for one more
  EXPECT_EQ(full->size(), audioHub::queueFrames);

  auto frame = frameOf("frame");
  hub.broadcast(frame);
  // The size is unchanged: a full queue misses the frame and does not hold up the others.
  EXPECT_EQ(full->size(), audioHub::queueFrames);
  for (const auto& q : {a, b}) {
    audioFrame last;
    while (auto f = q->tryTake()) last = *f;
    EXPECT_EQ(last.get(), frame.get()) << "the same buffer, not a copy";
  }
  hub.remove(full);
  EXPECT_EQ(hub.count(), 2u);
  hub.broadcast(frameOf("after"));
  EXPECT_EQ(full->size(), audioHub::queueFrames) << "a removed queue gets nothing";
  capture.end(false);
  EXPECT_TRUE(waitStopped(hub));
  EXPECT_EQ(capture.calls(), 1) << "one capture for all listeners";
}

TEST(AudioHub, AfterAFailureTheNextListenerStartsANewCapture) {
  test::LogCapture log;
  scriptedCapture capture;
  audioHub hub(capture.fn());
  auto first = hub.add();
  ASSERT_TRUE(capture.waitCalls(1));
  capture.end(false);
  ASSERT_TRUE(waitStopped(hub));
  EXPECT_TRUE(log.waitFor("聲音分享結束"));
  // Long enough for a wrong retry to show up in the call count.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(capture.calls(), 1) << "a failure is not retried while the listener waits";
  EXPECT_EQ(hub.count(), 1u) << "the listener stays";

  auto second = hub.add();
  EXPECT_TRUE(capture.waitCalls(2));
  EXPECT_TRUE(running(hub));
  capture.end(false);
  EXPECT_TRUE(waitStopped(hub));
  EXPECT_EQ(log.count("聲音分享結束"), 2u);
}

TEST(AudioHub, AListenerArrivingAsTheIdleCaptureEndsGetsTheNextOne) {
  test::LogCapture log;
  scriptedCapture capture;
  audioHub hub(capture.fn());
  auto leaving = hub.add();
  ASSERT_TRUE(capture.waitCalls(1));
  hub.remove(leaving);
  // The capture has decided to stop; a listener joins before it has ended.
  auto late = hub.add();
  // The first run is still blocked, so joining now must not start a second one beside it.
  EXPECT_EQ(capture.calls(), 1);
  // true means an idle end, after which the hub has to look for listeners again; after false it
  // would stay stopped, as in the test above.
  capture.end(true);
  ASSERT_TRUE(capture.waitCalls(2)) << "the late listener gets a capture of its own";
  EXPECT_TRUE(running(hub));
  EXPECT_TRUE(log.waitFor("聲音分享結束"));

  hub.remove(late);
  capture.end(true);
  EXPECT_TRUE(waitStopped(hub));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(capture.calls(), 2) << "no listener, no further capture";
  EXPECT_TRUE(log.waitFor("聲音分享結束", 2));
}

}  // namespace
}  // namespace host
