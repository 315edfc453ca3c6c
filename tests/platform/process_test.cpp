/*
 * Tests starting, feeding, reading, killing and waiting for child processes. Most cases describe a
 * run of the helper child with childSpec, start it, read its pipes to the end and then check the
 * status from wait. Where no step in between is needed, runProcess does the whole sequence.
 * Reading comes before waiting because a child blocked on a full pipe would never exit.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "child_program.h"
#include "platform/process.h"
#include "platform/system.h"

namespace host::platform {
namespace {

using testing::childSpec;
using testing::killedExitStatus;
using testing::readToEnd;

// A failure is recorded here without ending the test, and the result is then null, so callers
// follow with ASSERT_TRUE before using the child.
std::unique_ptr<Process> start(const ProcessSpec& cmd) {
  auto started = startProcess(cmd);
  EXPECT_FALSE(started.err) << started.err.text();
  return std::move(started.value);
}

// The child writes odd lines to standard output and even ones to standard error, flushing each.
// Their order survives only if both streams lead to the same pipe, which is why there is no
// separate error pipe.
TEST(StartProcess, CombinedOutputKeepsWriteOrder) {
  auto child = start(childSpec({"interleave", "6"}, OutputMode::Combined));
  ASSERT_TRUE(child);
  EXPECT_GT(child->pid(), 0);
  EXPECT_EQ(child->stderrPipe(), nullptr);
  EXPECT_EQ(readToEnd(child->stdoutPipe()), "out 1\nerr 2\nout 3\nerr 4\nout 5\nerr 6\n");
  auto status = child->wait();
  ASSERT_FALSE(status.err) << status.err.text();
  EXPECT_EQ(status.value, 0);
}

TEST(StartProcess, SeparateOutputKeepsStreamsApart) {
  auto child = start(childSpec({"interleave", "4"}, OutputMode::Separate));
  ASSERT_TRUE(child);
  ASSERT_NE(child->stderrPipe(), nullptr);
  // Little output: reading one pipe after the other cannot stall the child.
  EXPECT_EQ(readToEnd(child->stdoutPipe()), "out 1\nout 3\n");
  EXPECT_EQ(readToEnd(child->stderrPipe()), "err 2\nerr 4\n");
  EXPECT_EQ(child->wait().value, 0);
}

TEST(StartProcess, InheritGivesNoPipes) {
  // The status 7 shows that the child really ran, since without pipes there is no output to look
  // at.
  auto child = start(childSpec({"exit", "7"}, OutputMode::Inherit));
  ASSERT_TRUE(child);
  EXPECT_EQ(child->stdoutPipe(), nullptr);
  EXPECT_EQ(child->stderrPipe(), nullptr);
  EXPECT_EQ(child->wait().value, 7);
}

TEST(StartProcess, DiscardGivesNoPipes) {
  auto child = start(childSpec({"interleave", "3"}, OutputMode::Discard));
  ASSERT_TRUE(child);
  EXPECT_EQ(child->stdoutPipe(), nullptr);
  EXPECT_EQ(child->stderrPipe(), nullptr);
  EXPECT_EQ(child->stdinPipe(), nullptr);
  EXPECT_EQ(child->wait().value, 0);
}

class ExitStatusTest : public ::testing::TestWithParam<int> {};

TEST_P(ExitStatusTest, IsReported) {
  auto child = start(childSpec({"exit", std::to_string(GetParam())}, OutputMode::Discard));
  ASSERT_TRUE(child);
  auto status = child->wait();
  ASSERT_FALSE(status.err) << status.err.text();
  EXPECT_EQ(status.value, GetParam());
  // A second wait gives the same answer.
  EXPECT_EQ(child->wait().value, GetParam());
}

// 255 is the upper end: POSIX systems keep only the low 8 bits of an exit status.
INSTANTIATE_TEST_SUITE_P(Statuses, ExitStatusTest, ::testing::Values(0, 1, 2, 42, 255));

TEST(StartProcess, StdinPipeFeedsTheChild) {
  auto cmd = childSpec({"cat"});
  cmd.stdinPipe = true;
  auto child = start(cmd);
  ASSERT_TRUE(child);
  ASSERT_NE(child->stdinPipe(), nullptr);
  EXPECT_FALSE(child->stdinPipe()->write("line one\nline two\n"));
  // The child copies until its input ends, so without this close it would keep waiting for more
  // and readToEnd would never return.
  child->stdinPipe()->close();
  EXPECT_EQ(readToEnd(child->stdoutPipe()), "line one\nline two\n");
  EXPECT_EQ(child->wait().value, 0);
}

TEST(StartProcess, StdinIsEmptyWithoutPipe) {
  // Reading the null device ends at once; an inherited terminal or pipe would block or give data.
  auto run = runProcess(childSpec({"cat"}), std::chrono::seconds(20));
  ASSERT_FALSE(run.err) << run.err.text();
  EXPECT_EQ(run.value.out, "");
  EXPECT_FALSE(run.value.timedOut);
  EXPECT_EQ(run.value.exitStatus, 0);
}

TEST(StartProcess, KillEndsASleepingChild) {
  // The sleep of a minute is far longer than the test should take, so a normal exit with status 0
  // cannot be mistaken for the kill.
  auto child = start(childSpec({"sleep", "60000"}));
  ASSERT_TRUE(child);
  char buf[16];
  // The child is running once it has said so.
  auto got = child->stdoutPipe()->read(buf, sizeof buf);
  ASSERT_FALSE(got.err);
  EXPECT_GT(got.value, 0u);
  child->kill();
  auto status = child->wait();
  ASSERT_FALSE(status.err) << status.err.text();
  EXPECT_EQ(status.value, killedExitStatus);
  // Killing again after the wait is harmless and changes nothing.
  child->kill();
  EXPECT_EQ(child->wait().value, killedExitStatus);
}

TEST(StartProcess, KillFromAnotherThreadWhileWaiting) {
  auto child = start(childSpec({"sleep", "60000"}, OutputMode::Discard));
  ASSERT_TRUE(child);
  // The kill may come before or after wait begins, and both orders must give the killed status.
  // The thread is joined before child goes out of scope, as the lambda holds it by reference.
  std::thread killer([&] { child->kill(); });
  auto status = child->wait();
  killer.join();
  EXPECT_EQ(status.value, killedExitStatus);
}

TEST(StartProcess, MissingProgramIsAnError) {
  ProcessSpec cmd;
  // A bare name, which has to be looked up; the error text must name it so that a user can tell
  // what was missing. The second half below uses a full path into a folder that does not exist.
  cmd.program = "corvane-no-such-program-4711";
  auto started = startProcess(cmd);
  ASSERT_TRUE(started.err);
  EXPECT_EQ(started.value, nullptr);
  EXPECT_NE(started.err.text().find("corvane-no-such-program-4711"), std::string::npos) << started.err.text();

  cmd.program = joinPath(tempDir(), "corvane-missing-dir-4711") + pathSeparator + "tool" + exeSuffix;
  EXPECT_TRUE(startProcess(cmd).err);
}

TEST(StartProcess, FileThatIsNoProgramIsAnError) {
  // The file exists, so this failure comes from trying to run it and not from looking it up.
  auto file = createTempFile("corvane-not-a-program-");
  ASSERT_FALSE(file.err) << file.err.text();
  ProcessSpec cmd;
  cmd.program = file.value;
  EXPECT_TRUE(startProcess(cmd).err);
  removeFile(file.value);
}

TEST(StartProcess, EmptyProgramIsAnError) { EXPECT_TRUE(startProcess(ProcessSpec{}).err); }

TEST(StartProcess, RunsInTheGivenFolder) {
  auto cmd = childSpec({"cwd"});
  cmd.workDir = tempDir();
  auto run = runProcess(cmd);
  ASSERT_FALSE(run.err) << run.err.text();
  // The child reports the path as the system spells it, and POSIX systems resolve links in it, so
  // equality needs tempDir to be free of links.
  EXPECT_EQ(run.value.out, tempDir());
}

TEST(StartProcess, FindsAProgramOnThePath) {
#ifdef _WIN32
  // The bare program name has no folder, so finding it depends on the search path. The expected
  // line ends differ because echo in cmd writes a carriage return too.
  ProcessSpec cmd{"cmd", {"/C", "echo hello"}};
  std::string expected = "hello\r\n";
#else
  ProcessSpec cmd{"sh", {"-c", "echo hello"}};
  std::string expected = "hello\n";
#endif
  auto run = runProcess(cmd);
  ASSERT_FALSE(run.err) << run.err.text();
  EXPECT_EQ(run.value.out, expected);
  EXPECT_EQ(run.value.exitStatus, 0);
}

#ifdef _WIN32
TEST(StartProcess, RawCommandLineIsPassedAsIs) {
  ProcessSpec cmd;
  cmd.program = "cmd";
  // Quoted by us, the argument would reach echo with its quotes escaped; the raw line keeps them as written.
  cmd.rawCommandLine = "cmd /C echo \"quoted text\"";
  auto run = runProcess(cmd);
  ASSERT_FALSE(run.err) << run.err.text();
  EXPECT_EQ(run.value.out, "\"quoted text\"\r\n");
}
#endif

}  // namespace
}  // namespace host::platform
