/*
 * Checks a one-time signal shared between threads: who gets to set it, and how timed and untimed
 * waits behave before and after.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/signal.h"

namespace host {
namespace {

using namespace std::chrono_literals;

TEST(Signal, SetExactlyOnceAcrossThreads) {
  Signal s;
  std::atomic<int> winners{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      // set() gives true just to the call that changed the state, so eight racing threads leave
      // one winner.
      if (s.set()) winners++;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(winners.load(), 1);
  EXPECT_TRUE(s.isSet());
  EXPECT_FALSE(s.set());
}

TEST(Signal, WaitForTimesOutUnsetAndReturnsWhenSet) {
  Signal s;
  EXPECT_FALSE(s.waitFor(20ms));
  std::thread setter([&] {
    std::this_thread::sleep_for(10ms);
    s.set();
  });
  EXPECT_TRUE(s.waitFor(5s));
  s.wait();  // already set: returns at once
  setter.join();
}

}  // namespace
}  // namespace host
