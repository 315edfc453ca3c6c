/*
 * Tests a gate that callbacks go through by holding a pass, and that is shut separately for work
 * and for output; a stop returns only when the passes of its kind have been given back.
 */
#include "webrtc/sctp/callback_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace host::webrtc {
namespace {

using namespace std::chrono_literals;
using kind = callbackGate::kind;

TEST(CallbackGate, StopWaitsForPassesUnderWayAndRefusesNewOnes) {
  callbackGate gate;
  std::promise<void> entered, release;
  std::thread worker([&] {
    callbackGate::pass p(gate, kind::work);
    EXPECT_TRUE(p);
    entered.set_value();
    release.get_future().wait();
  });
  // Without this wait stopWork could come first, and the worker's pass would be refused.
  entered.get_future().wait();
  auto stopped = std::async(std::launch::async, [&] { gate.stopWork(); });
  EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout) << "stopWork returned while a pass was held";
  release.set_value();
  stopped.get();
  worker.join();

  EXPECT_FALSE(gate.working());
  EXPECT_FALSE(callbackGate::pass(gate, kind::work));
  // Closing still sends: output stays open until it is stopped on its own.
  EXPECT_TRUE(callbackGate::pass(gate, kind::output));
  gate.stopOutput();
  EXPECT_FALSE(callbackGate::pass(gate, kind::output));
}

TEST(CallbackGate, NestedPassesOfBothKindsLetStopsFinish) {
  callbackGate gate;
  {
    callbackGate::pass outer(gate, kind::work);
    callbackGate::pass inner(gate, kind::work);
    callbackGate::pass out(gate, kind::output);
    EXPECT_TRUE(outer && inner && out);
  }
  // The passes must be gone by now: stopWork waits for those still held, so calling it inside the
  // block would leave this thread waiting for itself.
  gate.stopWork();
  gate.stopOutput();
  EXPECT_FALSE(callbackGate::pass(gate, kind::work));
}

}  // namespace
}  // namespace host::webrtc
