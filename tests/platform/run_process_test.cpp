/*
 * Drives a helper child program through runProcess and checks the captured output, the exit
 * status, the timedOut flag and the error. A run can be bounded by a duration or by a Context, and
 * both ways of cutting it short give timedOut with killedExitStatus and leave err empty. An error
 * is kept for a program that cannot be started.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/context.h"
#include "base/timers.h"
#include "child_program.h"
#include "platform/process.h"

namespace host::platform {
namespace {

using testing::childSpec;
using testing::killedExitStatus;

TEST(RunProcess, CollectsCombinedOutputAndStatus) {
  auto cmd = childSpec({"interleave", "3"});
  auto run = runProcess(cmd);
  ASSERT_FALSE(run.err) << run.err.text();
  // Even lines go to standard error, yet they arrive in out in the order written, because both
  // streams share one pipe.
  EXPECT_EQ(run.value.out, "out 1\nerr 2\nout 3\n");
  EXPECT_EQ(run.value.err, "");
  EXPECT_EQ(run.value.exitStatus, 0);
  EXPECT_FALSE(run.value.timedOut);
}

TEST(RunProcess, NonZeroExitIsNoError) {
  auto run = runProcess(childSpec({"exit", "3"}));
  ASSERT_FALSE(run.err) << run.err.text();
  EXPECT_EQ(run.value.exitStatus, 3);
}

TEST(RunProcess, SeparateStreamsAreReadTogether) {
  // The child writes far more to standard error than a pipe holds before it writes standard output; the
  // deadline only ends the test if the run stalls.
  auto run = runProcess(childSpec({"flood", "200000"}, OutputMode::Separate), std::chrono::seconds(30));
  ASSERT_FALSE(run.err) << run.err.text();
  EXPECT_FALSE(run.value.timedOut);
  // A reader that drained standard output first would block here, with the child stuck on a full
  // error pipe.
  EXPECT_EQ(run.value.err, std::string(1024 * 1024, 'e'));
  EXPECT_EQ(run.value.out, std::string(200000, 'o'));
  EXPECT_EQ(run.value.exitStatus, 0);
}

TEST(RunProcess, DeadlineKillsAHungChild) {
  auto run = runProcess(childSpec({"sleep", "60000"}), std::chrono::milliseconds(300));
  ASSERT_FALSE(run.err) << run.err.text();
  EXPECT_TRUE(run.value.timedOut);
  EXPECT_EQ(run.value.exitStatus, killedExitStatus);
}

TEST(RunProcess, DeadlineKillsTheWholeTreeWhenAsked) {
  // The grandchild holds the output pipe for a minute; only ending the whole tree lets the run return early.
  auto cmd = childSpec({"spawn-sleeper", "60000"});
  cmd.killTree = true;
  auto started = std::chrono::steady_clock::now();
  auto run = runProcess(cmd, std::chrono::milliseconds(500));
  ASSERT_FALSE(run.err) << run.err.text();
  EXPECT_TRUE(run.value.timedOut);
  // The bound lies between the 500 ms deadline and the grandchild's 60 s, so a slow machine passes
  // but waiting for the pipe to close does not.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(runOutcome(run.value, "child").text(), "child: killed, no answer in time");
}

TEST(RunProcess, ChildFinishingInTimeIsNotTimedOut) {
  auto run = runProcess(childSpec({"exit", "0"}), std::chrono::seconds(30));
  ASSERT_FALSE(run.err) << run.err.text();
  EXPECT_FALSE(run.value.timedOut);
  EXPECT_EQ(run.value.exitStatus, 0);
}

TEST(RunProcess, CancelledContextKillsTheChild) {
  auto ctx = Context::withCancel(Context::background());
  // runProcess blocks this thread, so the cancel has to come from a timer.
  timers::after(std::chrono::milliseconds(200), [ctx] { ctx->cancel(); });
  auto run = runProcess(ctx, childSpec({"sleep", "60000"}));
  ASSERT_FALSE(run.err) << run.err.text();
  EXPECT_TRUE(run.value.timedOut);
  EXPECT_EQ(run.value.exitStatus, killedExitStatus);
}

TEST(RunProcess, EndedContextKillsAtOnce) {
  auto ctx = Context::withCancel(Context::background());
  // Cancelled before the start, the run still reports a killed child and not an error.
  ctx->cancel();
  auto run = runProcess(ctx, childSpec({"sleep", "60000"}));
  ASSERT_FALSE(run.err) << run.err.text();
  EXPECT_TRUE(run.value.timedOut);
  EXPECT_EQ(run.value.exitStatus, killedExitStatus);
}

TEST(RunProcess, MissingProgramIsAnError) {
  ProcessSpec cmd;
  cmd.program = "corvane-no-such-program-4711";
  auto run = runProcess(cmd, std::chrono::seconds(5));
  EXPECT_TRUE(run.err);
}

TEST(RunProcess, ChildWithStdinPipeSeesEndOfInput) {
  auto cmd = childSpec({"cat"});
  cmd.stdinPipe = true;
  auto run = runProcess(cmd, std::chrono::seconds(30));
  ASSERT_FALSE(run.err) << run.err.text();
  // Unless the run closes its end of the pipe, cat waits for input until the deadline and timedOut
  // is set.
  EXPECT_FALSE(run.value.timedOut);
  EXPECT_EQ(run.value.exitStatus, 0);
}

}  // namespace
}  // namespace host::platform
