/*
 * Starts children both untied and tied to the host through endWithHost, and checks that output,
 * exit status and errors agree. BothStarters takes the flag as its parameter, so each of its tests
 * runs once per value. Further tests check that a tied child goes when its parent does, and that
 * killExeAt picks processes by the file they run. The sleeping children last a minute, so tests
 * that leave one running kill it themselves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "child_program.h"
#include "platform/process.h"
#include "platform/system.h"
#include "support/pid_probe.h"
#include "support/test_folder.h"

namespace host::platform {
namespace {

using testing::childProgram;
using testing::childSpec;
using testing::killedExitStatus;
using testing::readToEnd;

// One start, made the ordinary way and tied to the host (on Linux that is a starter of its own).
struct StartCase {
  const char* what;
  // Called inside the loop, so a row can fill in single fields of its spec before handing it over.
  std::function<ProcessSpec()> spec;
  std::string out;  // everything on standard output (and error), to its end
  int status;
  // Defaults to false, so only rows with a failing start name it; their out and status are not
  // looked at.
  bool fails = false;  // the start itself fails
};

class BothStarters : public ::testing::TestWithParam<bool> {};

TEST_P(BothStarters, GiveTheSameChild) {
  const std::string folder = tempDir();
  const StartCase cases[] = {
      {"arguments pass unchanged", [] { return childSpec({"args", "a b", "", "\"q\""}); }, "[a b]\n[]\n[\"q\"]\n", 0},
      {"exit status", [] { return childSpec({"exit", "42"}); }, "", 42},
      {"work folder", [&] {
         auto cmd = childSpec({"cwd"});
         cmd.workDir = folder;
         return cmd;
       }, folder, 0},
      {"stdin is the null device", [] { return childSpec({"cat"}); }, "", 0},
      {"stdin pipe", [] {
         auto cmd = childSpec({"cat"});
         cmd.stdinPipe = true;
         return cmd;
       }, "", 0},
      {"both streams into one pipe", [] { return childSpec({"interleave", "4"}); }, "out 1\nerr 2\nout 3\nerr 4\n", 0},
#ifndef _WIN32
      {"only the standard descriptors", [] { return childSpec({"fds"}); }, "0 1 2", 0},
      {"program found on PATH", [] { return ProcessSpec{"sh", {"-c", "echo hello"}}; }, "hello\n", 0},
      {"own process group", [] {
         auto cmd = childSpec({"args", "x"});
         cmd.killTree = true;
         return cmd;
       }, "[x]\n", 0},
#endif
      {"missing program", [] { return ProcessSpec{"corvane-no-such-program-4711", {}}; }, "", 0, true},
      {"missing folder", [] {
         return ProcessSpec{joinPath(tempDir(), "corvane-missing-dir-4711") + pathSeparator + "tool" + exeSuffix, {}};
       }, "", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessSpec cmd = c.spec();
    // Set after the row has built its spec, so both ways of starting get the same command
    // otherwise.
    cmd.endWithHost = GetParam();
    // If standard input never ended, the cat rows would be killed at this limit and fail on the
    // status instead of hanging the test.
    auto run = runProcess(cmd, std::chrono::seconds(20));
    if (c.fails) {
      EXPECT_TRUE(run.err);
      continue;
    }
    ASSERT_FALSE(run.err) << run.err.text();
    EXPECT_EQ(run.value.out, c.out);
    EXPECT_EQ(run.value.exitStatus, c.status);
  }
}

TEST_P(BothStarters, FileThatIsNoProgramIsAnError) {
  // The file exists, so the failure has to come from running it and not from looking it up.
  auto file = createTempFile("corvane-not-a-program-");
  ASSERT_FALSE(file.err) << file.err.text();
  ProcessSpec cmd;
  cmd.program = file.value;
  cmd.endWithHost = GetParam();
  auto started = startProcess(cmd);
  EXPECT_TRUE(started.err);
  // The error must name the file whichever way the child was started.
  EXPECT_NE(started.err.text().find(file.value), std::string::npos) << started.err.text();
  removeFile(file.value);
}

TEST_P(BothStarters, KillEndsTheChild) {
  auto cmd = childSpec({"sleep", "60000"});
  cmd.endWithHost = GetParam();
  auto started = startProcess(cmd);
  ASSERT_FALSE(started.err) << started.err.text();
  char buf[16];
  // Waits for the child's first output, so that kill() meets a running program and not one still
  // being started.
  ASSERT_GT(started.value->stdoutPipe()->read(buf, sizeof buf).value, 0u);
  started.value->kill();
  EXPECT_EQ(started.value->wait().value, killedExitStatus);
}

INSTANTIATE_TEST_SUITE_P(EndWithHost, BothStarters, ::testing::Bool());

TEST(StartProcess, ErrorOnlyReadsStandardErrorAlone) {
  auto started = startProcess(childSpec({"interleave", "6"}, OutputMode::ErrorOnly));
  ASSERT_FALSE(started.err) << started.err.text();
  // With ErrorOnly there is no output pipe at all, and the odd lines never show up in the other
  // one.
  EXPECT_EQ(started.value->stdoutPipe(), nullptr);
  ASSERT_NE(started.value->stderrPipe(), nullptr);
  // Read to the end before wait(): a child blocked on a full pipe would never exit.
  EXPECT_EQ(readToEnd(started.value->stderrPipe()), "err 2\nerr 4\nerr 6\n");
  EXPECT_EQ(started.value->wait().value, 0);
}

// The helper starts a sleeper and exits at once; a tied sleeper must go with it, an untied one stays.
TEST(EndWithHost, TiedChildEndsWithItsParent) {
  // The untied run is the control: it shows that the sleeper does not end by itself when the
  // helper exits.
  for (bool tied : {true, false}) {
    SCOPED_TRACE(tied ? "tied" : "untied");
    ProcessSpec cmd;
    // The helper is expected in the same folder as the child program.
    cmd.program = joinPath(dirName(childProgram()), std::string("tied_parent") + exeSuffix);
    cmd.args = {tied ? "tied" : "untied"};
    auto run = runProcess(cmd, std::chrono::seconds(20));
    ASSERT_FALSE(run.err) << run.err.text();
    ASSERT_EQ(run.value.exitStatus, 0) << run.value.out;
    // The helper prints the sleeper's pid. atoi gives 0 for text that is no number, and the check
    // below stops the test before such a pid is used.
    int sleeper = std::atoi(run.value.out.c_str());
    ASSERT_GT(sleeper, 0) << run.value.out;
    if (tied) {
      EXPECT_TRUE(test::waitEnded(sleeper)) << "the tied child outlived its parent";
    } else {
      EXPECT_FALSE(test::waitEnded(sleeper, std::chrono::milliseconds(500)));
      // Nothing else ends this sleeper, as its parent has already gone.
      test::endProcess(sleeper);
    }
  }
}

// Copies of the test program in two folders: the same program, two different files.
class StrayPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"a", "b"}) {
      folder_.makeDirs(dir);
      std::string copy = joinPath(joinPath(folder_.path(), dir), std::string("stray") + exeSuffix);
      // u8path because the strings are UTF-8; on Windows a plain char path would be read in the
      // active code page.
      std::filesystem::copy_file(std::filesystem::u8path(childProgram()), std::filesystem::u8path(copy));
      files_.push_back(copy);
    }
  }
  std::unique_ptr<Process> startCopy(int which) {
    ProcessSpec cmd{files_[which], {"sleep", "60000"}};
    // Nobody reads these children's output, so it gets no pipe.
    cmd.output = OutputMode::Discard;
    auto started = startProcess(cmd);
    // An ASSERT returns without a value and does not compile in a function that returns one, so
    // callers check the pointer instead.
    EXPECT_FALSE(started.err) << started.err.text();
    return std::move(started.value);
  }

  test::TempFolder folder_;
  // Index 0 is the copy in "a", index 1 the one in "b".
  std::vector<std::string> files_;
};

TEST_F(StrayPrograms, KillExeAtEndsOnlyThatFile) {
  // The path as given may differ in form from the one the system reports.
  std::string dotted = joinPath(joinPath(joinPath(folder_.path(), "a"), "."), std::string("stray") + exeSuffix);
#ifdef _WIN32
  // Windows compares file names without regard to case, so the upper-case form names the same
  // file.
  std::string otherCase = dotted;
  for (char& c : otherCase) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string forms[] = {files_[0], dotted, otherCase};
#else
  const std::string forms[] = {files_[0], dotted};
#endif
  for (const auto& form : forms) {
    SCOPED_TRACE(form);
    auto first = startCopy(0), second = startCopy(0), other = startCopy(1);
    ASSERT_TRUE(first && second && other);
    // Counts the processes ended: the two from folder "a", not the one from "b" with the same
    // name.
    EXPECT_EQ(killExeAt("stray", form), 2);
    // Ended by the time it returns: both can be reaped at once.
    EXPECT_FALSE(test::processRunning(first->pid()));
    EXPECT_EQ(first->wait().value, killedExitStatus);
    EXPECT_EQ(second->wait().value, killedExitStatus);
    EXPECT_TRUE(test::processRunning(other->pid()));
    other->kill();
    other->wait();
  }
}

TEST_F(StrayPrograms, KillExeAtSparesTheHostAndOtherNames) {
  auto self = executablePath();
  ASSERT_FALSE(self.err);
  // The path is that of this very process, which must be left out of the kill and of the count.
  EXPECT_EQ(killExeAt("host_tests", self.value), 0);
  auto child = startCopy(0);
  ASSERT_TRUE(child);
  // The name fits the running child, but its file is the copy in "a", so nothing matches.
  EXPECT_EQ(killExeAt("stray", files_[1]), 0);
  EXPECT_EQ(killExeAt("stray", joinPath(folder_.path(), "missing")), 0);
  EXPECT_TRUE(test::processRunning(child->pid()));
  child->kill();
  child->wait();
}

}  // namespace
}  // namespace host::platform
