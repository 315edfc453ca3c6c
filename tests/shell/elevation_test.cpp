/*
 * Checks how the program gets to run elevated through a scheduled task: handing over at startup,
 * creating the task, replacing the former one and asking for consent. RecorderFolder answers the
 * system programs by rules and keeps their argument lists, while shellSettings supplies the
 * elevation state and catches the exit. A test sets the rules and the elevation before the call,
 * then reads the recorded calls, the log and the exit codes.
 */
#include <gtest/gtest.h>

#include "core/options.h"
#include "log_capture.h"
#include "platform/system.h"
#include "recorder.h"
#include "shell/elevate.h"
#include "shell/shell_settings.h"
#include "shell/sys_programs.h"

namespace host {
namespace {

using test::RecordedCall;
using test::RecorderFolder;
using Args = std::vector<std::string>;

// Runs with the given elevation and a recorder for every system program; restores what it changed.
class ElevationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = shellSettings();
    shellSettings().beforeElevatedExit = std::chrono::milliseconds(0);
    // Records the code rather than ending the test process, so here the code under test carries on
    // after its exit call.
    shellSettings().exitProcess = [this](int code) { exitCodes_.push_back(code); };
  }
  void TearDown() override {
    shellSettings() = saved_;
    // This option and the variable below belong to the whole process, so the table test's last
    // case would otherwise reach later tests.
    options().elevateSetup = false;
    platform::setEnv("HB_NO_ELEV", "");
  }
  void elevated(bool on) {
    // Captures the flag by value because the function stays in the settings after this call
    // returns.
    shellSettings().elevated = [on] { return on; };
  }
  // schtasks answers 0 for the tasks named here (and for /Create), 1 otherwise.
  void tasks(const std::vector<std::string>& existing, int runCode = 0) {
    // The order of the rules carries meaning. The /Run rule stands before the task names, so a run
    // can fail with runCode although its task exists, and the bare schtasks rule comes last to
    // catch what nothing above matched.
    Json rules = Json::array();
    rules.push_back({{"prog", "schtasks"}, {"has", "/Create"}, {"code", 0}});
    rules.push_back({{"prog", "schtasks"}, {"has", "/Run"}, {"code", runCode}});
    for (const auto& t : existing) rules.push_back({{"prog", "schtasks"}, {"has", t}, {"code", 0}});
    rules.push_back({{"prog", "schtasks"}, {"code", 1}});
    rec_.exits(rules);
  }
  // Picks the calls whose first argument is the given verb, so queries for a task do not count as
  // runs or creations.
  std::vector<Args> schtasks(const std::string& verb) const {
    std::vector<Args> out;
    for (auto& c : rec_.callsOf("schtasks"))
      if (!c.args.empty() && c.args[0] == verb) out.push_back(c.args);
    return out;
  }

  RecorderFolder rec_;
  std::vector<int> exitCodes_;
  ShellSettings saved_;
};

TEST_F(ElevationTest, StartupHandsOverOnlyWhenNotElevatedWithATaskAndNoOptOut) {
  struct Case {
    bool elevated;
    std::vector<std::string> tasks;
    bool noElev;
    bool setup;
    bool ends;             // elevationStartup gives true
    const char* runs;      // the task started, or null
    bool creates;          // the task "Corvane" is (re)made
  };
  // Without setup, startup ends only when it is not elevated, a task under the present or the
  // former name exists, and HB_NO_ELEV does not forbid it. With setup it ends in all four cases,
  // starts no task, and makes "Corvane" only when elevated, even with HB_NO_ELEV set.
  const Case cases[] = {
      {false, {}, false, false, false, nullptr, false},
      {false, {"Corvane"}, false, false, true, "Corvane", false},
      {false, {"Harbolt"}, false, false, true, "Harbolt", false},
      {false, {"Corvane"}, true, false, false, nullptr, false},
      {true, {"Corvane"}, false, false, false, nullptr, false},
      {true, {}, false, false, false, nullptr, false},
      {false, {}, false, true, true, nullptr, false},
      {false, {"Corvane"}, false, true, true, nullptr, false},
      {true, {}, false, true, true, nullptr, true},
      {true, {"Harbolt"}, true, true, true, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "elevated=" << c.elevated << " tasks=" << c.tasks.size() << " noElev=" << c.noElev
                                    << " setup=" << c.setup);
    // Drops the previous case's calls, so the counts below belong to this case alone.
    rec_.forget();
    elevated(c.elevated);
    tasks(c.tasks);
    platform::setEnv("HB_NO_ELEV", c.noElev ? "1" : "");
    options().elevateSetup = c.setup;
    EXPECT_EQ(elevationStartup("C:\\Users\\amy\\AppData\\Local\\Corvane\\Corvane.exe"), c.ends);
    auto runs = schtasks("/Run");
    if (c.runs) {
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0], (Args{"/Run", "/TN", c.runs}));
    } else {
      EXPECT_TRUE(runs.empty());
    }
    EXPECT_EQ(schtasks("/Create").size(), c.creates ? 1u : 0u);
  }
}

// The task is found, but running it answers 1. The result has to be false then: true would end
// this copy with no elevated one to take its place.
TEST_F(ElevationTest, AFailingTaskRunKeepsTheNormalCopy) {
  test::LogCapture log;
  elevated(false);
  tasks({"Corvane"}, 1);
  EXPECT_FALSE(elevationStartup("C:\\x\\Corvane.exe"));
  EXPECT_TRUE(log.has("排程啟動失敗，改用一般權限繼續"));
}

TEST_F(ElevationTest, CreateTaskUsesTheExactListsAndClearsTheRunValue) {
  test::LogCapture log;
  tasks({});
  const std::string target = "C:\\Users\\amy\\AppData\\Local\\Corvane\\Corvane.exe";
  // The result is an error, so false means that the task was made.
  ASSERT_FALSE(createElevTask(target));
  auto creates = schtasks("/Create");
  ASSERT_EQ(creates.size(), 1u);
  // The path carries its own quotes inside the /TR value, because schtasks reads that value as a
  // command line and a folder name may hold spaces. /F replaces an existing task without asking.
  EXPECT_EQ(creates[0], (Args{"/Create", "/TN", "Corvane", "/TR", "\"" + target + "\"", "/SC", "ONLOGON", "/RL",
                              "HIGHEST", "/IT", "/F"}));
  auto ps = rec_.callsOf("powershell");
  ASSERT_EQ(ps.size(), 1u);
  ASSERT_EQ(ps[0].args.size(), 3u);
  EXPECT_EQ(ps[0].args[0], "-NoProfile");
  EXPECT_EQ(ps[0].args[1], "-Command");
  // PT0S is a duration of zero, which the Task Scheduler takes as no limit; with a limit it could
  // stop a program that is meant to keep running.
  EXPECT_NE(ps[0].args[2].find("$s.ExecutionTimeLimit='PT0S'"), std::string::npos);
  EXPECT_TRUE(log.has("已建立最高權限開機啟動（排程 Corvane）"));

  // From here on each schtasks call fails with 5, and that number has to show up in the logged
  // reason.
  rec_.exits(Json::array({{{"prog", "schtasks"}, {"code", 5}}}));
  EXPECT_TRUE(createElevTask(target));
  EXPECT_EQ(log.starting("建立最高權限排程失敗：exit status 5").size(), 1u);
}

// The same call is made twice with only the elevation changed. The first must leave the former
// task alone, as it could not make the replacement; the second creates the new task and deletes
// the old one.
TEST_F(ElevationTest, MigrationReplacesTheFormerTaskOnlyWhenElevated) {
  test::LogCapture log;
  tasks({"Harbolt"});
  elevated(false);
  migrateElevTask("C:\\t\\Corvane.exe");
  EXPECT_TRUE(schtasks("/Delete").empty());

  elevated(true);
  migrateElevTask("C:\\t\\Corvane.exe");
  EXPECT_EQ(schtasks("/Create").size(), 1u);
  auto deletes = schtasks("/Delete");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0], (Args{"/Delete", "/TN", "Harbolt", "/F"}));
  EXPECT_TRUE(log.has("最高權限排程已改名 Harbolt → Corvane"));
}

TEST_F(ElevationTest, RequestDoublesQuotesAndHandsOverToTheTask) {
  test::LogCapture log;
  tasks({"Corvane"});
  const std::string target = "C:\\Users\\O'Neil\\it\u2019s\\Corvane.exe";
  requestElevation(target);
  auto ps = rec_.callsOf("powershell");
  ASSERT_EQ(ps.size(), 1u);
  // PowerShell ends a single-quoted string at a typographic quote as well as at a plain one, so
  // both kinds are doubled: O'Neil becomes O''Neil, and the curly quote in the next folder name is
  // doubled likewise.
  EXPECT_EQ(ps[0].args, (Args{"-NoProfile", "-WindowStyle", "Hidden", "-Command",
                              "Start-Process -FilePath 'C:\\Users\\O''Neil\\it\u2019\u2019s\\Corvane.exe' "
                              "-ArgumentList '-elevate-setup' -Verb RunAs -Wait"}));
  EXPECT_TRUE(log.has("切換到最高權限版本"));
  // The task exists and its run answers 0, so this copy leaves with code 0, exactly once.
  EXPECT_EQ(exitCodes_, std::vector<int>{0});
}

// Two ways to stay at normal rights: first powershell succeeds but no task is there afterwards,
// then powershell itself answers 1, which is logged as refused consent. Neither may ask for an
// exit.
TEST_F(ElevationTest, RefusedConsentOrNoTaskKeepsRunning) {
  test::LogCapture log;
  tasks({});
  requestElevation("C:\\t\\Corvane.exe");
  EXPECT_TRUE(log.has("排程沒有建立成功，維持一般權限"));
  rec_.exits(Json::array({{{"prog", "powershell"}, {"code", 1}}}));
  requestElevation("C:\\t\\Corvane.exe");
  EXPECT_EQ(log.starting("使用者沒有同意管理員權限： ").size(), 1u);
  EXPECT_TRUE(exitCodes_.empty());
}

TEST(SysProgram, EverySystemProgramHasAFullPath) {
  for (const char* name : {"schtasks", "taskkill", "powershell", "cmd", "shutdown", "rundll32", "notepad", "xdg-open"}) {
    std::string path = sysProgram(name);
    // Absolute means a leading slash, or a drive letter with colon and backslash as in C:\; the
    // size is tested first so that the indexing stays in range. Names from both platforms are
    // tried wherever the test runs.
    const bool absolute = (!path.empty() && path[0] == '/') || (path.size() > 2 && path[1] == ':' && path[2] == '\\');
    EXPECT_TRUE(absolute) << name << " -> " << path;
  }
}

}  // namespace
}  // namespace host
