/*
 * Checks that the gate in front of the event callbacks drops repeated states and passes nothing on
 * after shutWith. The recorder collects what gets through, first from calls on one thread, then
 * with a second thread reporting while the gate is shut.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "webrtc/peer/event_gate.h"

namespace host::webrtc {
namespace {

struct recorded {
  std::mutex mu;
  std::vector<std::string> states;
  int data = 0, keys = 0;
  // The callbacks keep this, so a recorder must outlive its gate; the tests declare it first.
  rtcEvents events() {
    return {[this](std::string_view s) {
              std::lock_guard lock(mu);
              states.emplace_back(s);
            },
            [this](std::string_view) {
              std::lock_guard lock(mu);
              ++data;
            },
            [this] {
              std::lock_guard lock(mu);
              ++keys;
            }};
  }
};

TEST(eventGate, RepeatsNoStateAndLetsNothingThroughOnceShut) {
  recorded r;
  eventGate gate(r.events());
  gate.state("checking");
  gate.state("checking");
  gate.state("connected");
  gate.data("x");
  gate.keyRequest();
  gate.shutWith("closed");
  gate.shutWith("closed");
  gate.state("failed");
  gate.data("y");
  gate.keyRequest();
  EXPECT_EQ(r.states, (std::vector<std::string>{"checking", "connected", "closed"}));
  EXPECT_EQ(r.data, 1);
  EXPECT_EQ(r.keys, 1);
}

TEST(eventGate, TheLastStateStaysLastWhileAnotherThreadReports) {
  // The peer's thread may report while close() shuts the gate: "closed" must be the final word, every time.
  for (int round = 0; round < 200; ++round) {
    recorded r;
    eventGate gate(r.events());
    // started holds back the shutting until one report has gone through, so states cannot be empty
    // and the reporter is already running.
    std::atomic<bool> started{false}, stop{false};
    std::thread reporter([&] {
      for (int i = 0; !stop; ++i) {
        // Alternating states keeps the repeat check from swallowing the reports.
        gate.state(i % 2 ? "connected" : "disconnected");
        started = true;
      }
    });
    while (!started) std::this_thread::yield();
    gate.shutWith("closed");
    for (int i = 0; i < 1000; ++i) gate.state("connected");  // what a late report would do
    stop = true;
    // After the join, states can be read without the lock, and a failing ASSERT can return without
    // destroying a running thread.
    reporter.join();
    ASSERT_FALSE(r.states.empty());
    ASSERT_EQ(r.states.back(), "closed") << "round " << round;
  }
}

}  // namespace
}  // namespace host::webrtc
