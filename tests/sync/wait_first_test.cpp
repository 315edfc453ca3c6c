/*
 * Checks waiting on several sources at once, mixing contexts, signals and queues in one list. The
 * result is the index of a ready source, or -1 when the time runs out.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/context.h"
#include "base/queue.h"
#include "base/signal.h"

namespace host {
namespace {

using namespace std::chrono_literals;

TEST(WaitFirst, GivesTheOneThatBecameReady) {
  // Each case makes one of the three ready from another thread; waitFirst must name exactly that one.
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    auto ctx = Context::withCancel(Context::background());
    Signal closed;
    BoundedQueue<int> queue(4);
    std::thread t([&] {
      std::this_thread::sleep_for(10ms);
      if (which == 0) ctx->cancel();
      if (which == 1) closed.set();
      if (which == 2) queue.offer(1);
    });
    // The list order matches the branches above, so the expected index is the loop number itself:
    // the signal is case 1 and sits at index 1.
    EXPECT_EQ(waitFirst({ctx.get(), &closed, &queue}, 5s), which);
    t.join();
  }
}

TEST(WaitFirst, TimesOutWithNothingReady) {
  Signal a;
  BoundedQueue<int> q(1);
  EXPECT_EQ(waitFirst({&a, &q}, 20ms), -1);
}

TEST(WaitFirst, ReadyBeforehandWinsAtOnceInListOrder) {
  Signal a, b;
  b.set();
  a.set();
  // b was set first, yet a wins: position in the list decides, not time.
  EXPECT_EQ(waitFirst({&a, &b}), 0);
  BoundedQueue<int> q(1);
  q.offer(3);
  EXPECT_EQ(waitFirst({&q}, 0ms), 0);
  EXPECT_EQ(q.take(), 3);  // waiting does not consume the item
}

TEST(WaitFirst, ManyWaitersOnOneQueueAllWake) {
  BoundedQueue<int> q(1);
  std::vector<std::thread> waiters;
  std::atomic<int> woke{0};
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      if (waitFirst({&q}, 5s) == 0) woke++;
    });
  std::this_thread::sleep_for(10ms);
  // Closing makes the queue ready without an item in it, so one close releases all four waiters.
  q.close();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woke.load(), 4);
}

}  // namespace
}  // namespace host
