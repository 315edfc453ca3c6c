/*
 * Exercises a bounded queue from one thread and then from several: refusal when full, timed takes,
 * and closing. Closing refuses new items but lets takers drain what was accepted before they get
 * nullopt.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/queue.h"

namespace host {
namespace {

using namespace std::chrono_literals;

TEST(BoundedQueue, OfferNeverWaitsAndRefusesWhenFull) {
  BoundedQueue<int> q(2);
  EXPECT_TRUE(q.offer(1));
  EXPECT_TRUE(q.offer(2));
  EXPECT_FALSE(q.offer(3));  // full: refused at once, not queued
  EXPECT_EQ(q.take(), 1);
  EXPECT_TRUE(q.offer(4));
  EXPECT_EQ(q.take(), 2);
  EXPECT_EQ(q.take(), 4);
  EXPECT_EQ(q.tryTake(), std::nullopt);
}

TEST(BoundedQueue, TakeForTimesOutEmptyAndWakesOnOffer) {
  BoundedQueue<int> q(1);
  EXPECT_EQ(q.takeFor(20ms), std::nullopt);
  std::thread producer([&] {
    // The delay lets takeFor normally be waiting already when the item arrives.
    std::this_thread::sleep_for(20ms);
    q.offer(7);
  });
  EXPECT_EQ(q.takeFor(5s), 7);
  producer.join();
}

TEST(BoundedQueue, CloseDrainsThenEndsTakers) {
  BoundedQueue<int> q(4);
  q.offer(1);
  std::thread closer([&] { q.close(); });
  closer.join();
  EXPECT_FALSE(q.offer(2));
  EXPECT_EQ(q.take(), 1);
  EXPECT_EQ(q.take(), std::nullopt);  // closed and empty: no wait
}

TEST(BoundedQueue, BlockedTakerReleasedByClose) {
  BoundedQueue<int> q(1);
  // Starts with a value, so the nullopt at the end can only have come from take().
  std::optional<int> got = 5;
  std::thread taker([&] { got = q.take(); });
  std::this_thread::sleep_for(10ms);
  q.close();
  taker.join();
  EXPECT_EQ(got, std::nullopt);
}

TEST(BoundedQueue, ManyProducersLoseNothingThatWasAccepted) {
  BoundedQueue<int> q(64);
  std::atomic<int> accepted{0};
  std::atomic<long> acceptedSum{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 1; i <= 2000; ++i) {
        // Values never repeat: i stays at or below 2000, so producer 1 covers 10001 to 12000 and
        // producer 2 starts at 20001.
        int v = p * 10000 + i;
        if (q.offer(v)) {
          accepted++;
          acceptedSum += v;
        }
      }
    });
  }
  // Plain variables are enough: only the consumer changes them, and they are read after it is
  // joined.
  long takenSum = 0;
  int taken = 0;
  std::thread consumer([&] {
    while (auto v = q.take()) {
      taken++;
      takenSum += *v;
    }
  });
  for (auto& t : producers) t.join();
  // Closed after the producers are joined, so no offer is refused because of the close; the
  // consumer drains the rest and then leaves its loop.
  q.close();
  consumer.join();
  EXPECT_EQ(taken, accepted.load());
  EXPECT_EQ(takenSum, acceptedSum.load());
  EXPECT_GT(taken, 0);
}

}  // namespace
}  // namespace host
