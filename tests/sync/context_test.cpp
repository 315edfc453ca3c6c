/*
 * Checks how cancellation and deadlines travel down a tree of contexts, and how callbacks fire
 * when a context ends. Real threads and short timers drive the cases, and the 5s waits are upper
 * bounds that a passing run does not use up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/context.h"

namespace host {
namespace {

using namespace std::chrono_literals;

TEST(Context, CancelEndsChildrenNotParent) {
  auto root = Context::withCancel(Context::background());
  auto child = Context::withCancel(root);
  auto grandchild = Context::withCancel(child);
  child->cancel();
  EXPECT_TRUE(child->done());
  EXPECT_TRUE(grandchild->done());
  EXPECT_FALSE(root->done());
  EXPECT_EQ(grandchild->err().text(), "context canceled");
  EXPECT_FALSE(root->err());
}

TEST(Context, ParentCancelReachesChildFromAnotherThread) {
  auto parent = Context::withCancel(Context::background());
  auto child = Context::withCancel(parent);
  std::thread t([&] { parent->cancel(); });
  // The cancel may land before or during this wait, and both orders must give true.
  EXPECT_TRUE(child->waitFor(5s));
  t.join();
}

TEST(Context, DeadlinePassesWithItsOwnReason) {
  auto ctx = Context::withTimeout(Context::background(), 30ms);
  EXPECT_FALSE(ctx->done());
  EXPECT_TRUE(ctx->waitFor(5s));
  EXPECT_EQ(ctx->err().text(), "context deadline exceeded");
  // A child of an ended context is born ended, with the parent's reason.
  auto late = Context::withCancel(ctx);
  EXPECT_TRUE(late->done());
  EXPECT_EQ(late->err().text(), "context deadline exceeded");
}

TEST(Context, ChildInheritsEarlierParentDeadline) {
  auto parent = Context::withTimeout(Context::background(), 30ms);
  auto child = Context::withTimeout(parent, 1h);
  ASSERT_TRUE(child->deadline());
  // The child asked for an hour but takes over the parent's 30ms time point itself, so the two
  // compare exactly equal.
  EXPECT_EQ(*child->deadline(), *parent->deadline());
  EXPECT_TRUE(child->waitFor(5s));
}

TEST(Context, OnDoneRunsOnceAndCanBeRemoved) {
  auto ctx = Context::withCancel(Context::background());
  std::atomic<int> runs{0}, removedRuns{0};
  ctx->onDone([&] { runs++; });
  auto id = ctx->onDone([&] { removedRuns++; });
  // Removed before either thread starts, so no cancel can still find this callback.
  ctx->removeOnDone(id);
  std::thread a([&] { ctx->cancel(); });
  std::thread b([&] { ctx->cancel(); });
  a.join();
  b.join();
  // Both threads cancel, yet the callback runs for one of them only.
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(removedRuns.load(), 0);
  // Registering after the end runs the callback at once.
  ctx->onDone([&] { runs++; });
  EXPECT_EQ(runs.load(), 2);
}

}  // namespace
}  // namespace host
