#include <gtest/gtest.h>

#include <thread>

#include "base/signal.h"
#include "base/strings.h"
#include "relay/relay_file.h"
#include "relay/relay_fixture.h"
#include "relay/relay_loop.h"
#include "under_wine.h"

namespace host {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// What a turn of the loop may add to its wait: a refused dial and a read of relay.json. On this machine under
// load a turn took up to 70 ms, under wine up to 400 ms. A wait too short shows in the lower bounds; a wait
// doubled once too often shows from the longer waits on; the exact sequence is checked with the virtual
// clock below.
milliseconds turnSlack(milliseconds unit) {
  return test::runningUnderWine() ? milliseconds(600) : unit * 3 / 2 + milliseconds(150);
}

// relayLoop on a thread of its own with the product's waits scaled to `unit` per second, ended at its next
// sleep when the test is over.
class LoopTest : public test::RelayTest {
 protected:
  ~LoopTest() override { stop(); }

  void scale(milliseconds unit) {
    relayTiming& t = relayTimes();
    t.firstDelay = 2 * unit;
    t.doubleBelow = 60 * unit;
    t.resetAfter = 60 * unit;
    t.keepAlive = 1000 * unit;
    t.dialLimit = 10s;
  }
  void run(relayLoopClock clock) {
    thread_ = std::thread([this, clock] {
      relayLoop([](const relayConf&, const tunnelOpen&) {}, clock);
      returned_.set();
    });
  }
  // The real clock; its sleeps end early when the test stops.
  relayLoopClock realClock() {
    return {[] { return std::chrono::steady_clock::now(); },
            [this](milliseconds delay) { return !stopping_.waitFor(delay); }};
  }
  void stop() {
    stopping_.set();
    relay.refuseControl(-1);
    relay.dropControl();
    if (thread_.joinable()) thread_.join();
  }

  Signal stopping_;
  Signal returned_;

 private:
  std::thread thread_;
};

TEST_F(LoopTest, EmptyRelayReturnsAtOnce) {
  options().relay.clear();
  relayLoop([](const relayConf&, const tunnelOpen&) {}, realClock());
  EXPECT_TRUE(relay.registrations().empty());
  EXPECT_TRUE(relay.controlDials().empty());
}

TEST_F(LoopTest, RefusedUpgradesDialAtTheDoublingDelaysUpToTheCap) {
  const milliseconds unit = 40ms;
  scale(unit);
  relay.refuseControl(-1);
  run(realClock());
  const int expected[] = {2, 4, 8, 16, 32, 64, 64};
  ASSERT_TRUE(relay.waitControlDials(std::size(expected) + 1, 30s));
  stop();
  auto dials = relay.controlDials();
  for (size_t i = 0; i < std::size(expected); ++i) {
    auto gap = std::chrono::duration_cast<milliseconds>(dials[i + 1].at - dials[i].at);
    SCOPED_TRACE("wait " + std::to_string(i + 1) + ": " + std::to_string(gap.count()) + " ms");
    // A sleep never ends early; the dial adds a little. A doubling too many or too few is two units off.
    EXPECT_GE(gap, expected[i] * unit);
    EXPECT_LT(gap, expected[i] * unit + turnSlack(unit));
  }
  // Registered once, then each turn read relay.json.
  EXPECT_EQ(relay.registrations().size(), 1u);
  EXPECT_EQ(relayCurrent().HostID, readRelayFile(confPath()).HostID);
  int failures = 0;
  for (auto& l : log.lines()) failures += startsWith(l, "連不上中繼： ");
  EXPECT_GE(failures, 8);
}

// Time that passes only when the test or the loop's sleep moves it: session lengths are then exact.
struct VirtualClock {
  std::mutex mu;
  std::chrono::steady_clock::time_point now{};
  std::vector<milliseconds> sleeps;
  void advance(milliseconds d) {
    std::lock_guard lock(mu);
    now += d;
  }
};

TEST_F(LoopTest, OnlyASessionLongerThanTheResetTimeResetsTheDelay) {
  for (int held : {60, 61}) {
    SCOPED_TRACE(std::to_string(held) + " s session");
    relay.reset();
    VirtualClock clock;
    Signal stopLoop;
    // Refused, refused, a session held for `held` s, then refused again.
    relay.refuseControl(2);
    std::thread loop([&] {
      relayLoop([](const relayConf&, const tunnelOpen&) {},
                {[&] {
                   std::lock_guard lock(clock.mu);
                   return clock.now;
                 },
                 [&](milliseconds d) {
                   {
                     std::lock_guard lock(clock.mu);
                     clock.sleeps.push_back(d);
                     clock.now += d;
                     if (clock.sleeps.size() == 5) return false;
                   }
                   return true;
                 }});
      stopLoop.set();
    });
    ASSERT_TRUE(relay.waitControlSessions(1, 10s));
    relay.refuseControl(-1);
    clock.advance(std::chrono::seconds(held));
    relay.dropControl();
    ASSERT_TRUE(stopLoop.waitFor(10s));
    loop.join();
    std::vector<milliseconds> want = held == 60 ? std::vector<milliseconds>{2s, 4s, 8s, 16s, 32s}
                                                : std::vector<milliseconds>{2s, 4s, 2s, 4s, 8s};
    EXPECT_EQ(clock.sleeps, want);
  }
}

TEST_F(LoopTest, FailedRegistrationIsLoggedAndTriedAgain) {
  scale(20ms);
  relay.setRegisterReply(200, R"({"ok":false})");
  run(realClock());
  for (int i = 0; i < 500 && relay.registrations().size() < 3; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(relay.registrations().size(), 3u);
  EXPECT_GE(log.count("中繼註冊失敗： unexpected EOF"), 2) << log.text();
  EXPECT_TRUE(relay.controlDials().empty());
  EXPECT_TRUE(relayCurrent().HostID.empty());
}

TEST_F(LoopTest, AnOversizedMessageDropsTheSessionAndTheNextDialFollowsAfterTheFirstDelay) {
  const milliseconds unit = 40ms;
  scale(unit);
  run(realClock());
  ASSERT_TRUE(relay.waitControlSessions(1, 10s));
  EXPECT_EQ(relayCurrent().HostID, "host1");
  relay.sendControl(std::string(1048577, ' '));  // the host may close before it all went out
  ASSERT_TRUE(relay.waitControlClosed(10s));
  auto closed = std::chrono::steady_clock::now();
  ASSERT_TRUE(relay.waitControlSessions(2, 10s));
  EXPECT_TRUE(log.has("中繼斷線"));
  auto dials = relay.controlDials();
  ASSERT_EQ(dials.size(), 2u);
  // The host starts its wait as it closes, a moment before the relay sees the close.
  auto gap = dials[1].at - closed;
  EXPECT_GE(gap, 2 * unit - 10ms);
  EXPECT_LT(gap, 2 * unit + turnSlack(unit));
}

}  // namespace
}  // namespace host
