/*
 * Sends power commands through handlePower and checks the JSON reply together with the console
 * programs that were run. The set-up swaps in short times and loads instances 0 and 1 into the
 * registry, so a restart finishes within a test. A plain on or off has run its program by the time
 * the reply arrives, while the launch half of a restart follows later; ran() suits the first and
 * eventuallyRan() the second. The times are shared by the process, so the tear-down puts them
 * back.
 */
#include <thread>

#include "core/registry.h"
#include "emulators/ld.h"
#include "emulators/mumu.h"
#include "emulators/power.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "sim_fixture.h"
#include "stream/session.h"

namespace host {
namespace {

using namespace std::chrono_literals;

class PowerTest : public test::SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    saved = powerTimes();
    // With these values a second command to the same index straight after the first is accepted;
    // the guard test sets its own, longer guard.
    powerTimes() = powerTiming{0ms, 50ms, 40, 50ms};
    refreshFromLD();  // instances 0 and 1 into the registry
  }
  void TearDown() override {
    powerTimes() = saved;
    SimTest::TearDown();
  }

  // Posts one command and returns the raw body. Refusals arrive as normal JSON replies too, so
  // callers compare the text, not a status.
  std::string power(int index, const std::string& op) {
    auto reply = net::httpDo({"POST", server.url("/api/power"), {}, jsonWrite(Json{{"i", index}, {"op", op}}), 10s});
    EXPECT_TRUE(reply.ok());
    EXPECT_EQ(reply.value.header("Content-Type").value_or(""), "application/json");
    return reply.value.body;
  }
  std::vector<std::vector<std::string>> consoleRuns(const std::string& program) const {
    return test::consoleRuns(*sim, program);
  }
  // The whole argument list has to match in order; an extra or missing argument counts as a
  // different run.
  bool ran(const std::string& program, const std::vector<std::string>& args) const {
    for (const auto& run : consoleRuns(program))
      if (run == args) return true;
    return false;
  }
  // Waits until the console program ran with args (restart tasks run after the reply).
  bool eventuallyRan(const std::string& program, const std::vector<std::string>& args) const {
    // At most 100 tries 50 ms apart, about 5 s, before the run counts as missing.
    for (int i = 0; i < 100; ++i) {
      if (ran(program, args)) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  std::string config(int instance) const {
    return platform::joinPath(sim->ldPath(), "vms/config/leidian" + std::to_string(instance) + ".config");
  }

  powerTiming saved;
  net::TestServer server{[](net::Response& w, net::Request& r) { handlePower(w, r); }};
};

TEST_F(PowerTest, RefusalsChangeNothing) {
  const std::string ok = R"({"ok":true})";
  EXPECT_EQ(power(100, "on"), R"({"ok":false,"msg":"實體手機不能從這裡開關機"})");
  EXPECT_EQ(power(0, "sleep"), R"({"ok":false,"msg":"不認得的指令"})");
  EXPECT_EQ(power(0, ""), R"({"ok":false,"msg":"不認得的指令"})");
  // Opens index 1 alone, so index 0 is refused before its operation is carried out.
  options().only = "1";
  EXPECT_EQ(power(0, "on"), R"({"ok":false,"msg":"這台沒有開放"})");
  options().only = "";
  options().nopower = true;
  EXPECT_EQ(power(0, "on"), R"({"ok":false,"msg":"這台不開放開關機"})");
  options().nopower = false;
  EXPECT_TRUE(consoleRuns("ldconsole").size() == 1u);  // only the list2 of the set-up
  // Bodies that do not decode, wrong member types included, mean index 0 and no operation: never instance 1.
  for (const char* body : {"not json", R"({"i":1.9,"op":"on"})", R"({"i":true,"op":"on"})", R"({"i":"1","op":"on"})",
                           R"({"i":1,"op":["on"]})", "[1]"}) {
    // Reading 1.9, true or "1" loosely as index 1 with "on" would start the stopped instance 1.
    // The run count below stays at one, which rules that out.
    auto bad = net::httpDo({"POST", server.url("/api/power"), {}, body, 10s});
    EXPECT_EQ(bad.value.body, R"({"ok":false,"msg":"不認得的指令"})") << body;
  }
  EXPECT_TRUE(consoleRuns("ldconsole").size() == 1u);
}

TEST_F(PowerTest, SecondCommandWithinTheGuardIsRefused) {
  // Long enough for the next command to arrive inside it, short enough to wait out. The reply's 10
  // seconds are fixed wording and do not follow this value.
  powerTimes().guard = 400ms;
  EXPECT_EQ(power(1, "on"), R"({"ok":true})");
  EXPECT_EQ(power(1, "off"), R"({"ok":false,"msg":"剛剛才按過，10 秒後再試"})");
  EXPECT_EQ(power(0, "off"), R"({"ok":true})");  // another index has its own guard
  // 450 ms exceeds the 400 ms guard, so the same "off" that was refused before now passes.
  std::this_thread::sleep_for(450ms);
  EXPECT_EQ(power(1, "off"), R"({"ok":true})");
  EXPECT_TRUE(ran("ldconsole", {"launch", "--index", "1"}));
  EXPECT_TRUE(ran("ldconsole", {"quit", "--index", "1"}));
  EXPECT_TRUE(ran("ldconsole", {"quit", "--index", "0"}));
}

TEST_F(PowerTest, OffClosesTheRunningStreamOnLeavesIt) {
  auto dev = getDev(0);
  ASSERT_TRUE(dev);
  auto started = getSessionOpt(*dev, false);
  ASSERT_TRUE(started.ok()) << started.err.text();
  // Keeps a hold on the session, so its closed flag can still be read after the device has let go
  // of it.
  sessionPtr sess = started.value;
  EXPECT_EQ(power(0, "on"), R"({"ok":true})");
  EXPECT_FALSE(sess->closed.isSet());
  EXPECT_EQ(power(0, "off"), R"({"ok":true})");
  EXPECT_TRUE(sess->closed.isSet());
  // The session pointer is read under the device's lock because other threads may change it.
  std::lock_guard lock(dev->dev->mu);
  EXPECT_FALSE(dev->dev->sess);
}

TEST_F(PowerTest, FixAdbAndRebootRestartWithTheSwitchOn) {
  // Instance 0 runs with its switch off; instance 1 is stopped with it off too.
  for (int instance : {0, 1}) {
    // The odd spacing and the name member make the text recognisable: the backup must equal it
    // exactly, while the rewritten config needs just the same members.
    const std::string before = "{\"basicSettings.adbDebug\": 0,\n  \"name\": \"inst" + std::to_string(instance) + "\"}";
    ASSERT_FALSE(platform::writeFile(config(instance), before));
    // Instance 0 goes through fixadb and instance 1 through reboot; both must end with the switch
    // at 1.
    EXPECT_EQ(power(instance, instance == 0 ? "fixadb" : "reboot"), R"({"ok":true})");
    // The quit has already run when the reply arrives, so no waiting is needed; the launch below
    // comes after it.
    EXPECT_TRUE(ran("ldconsole", {"quit", "--index", std::to_string(instance)}));
    ASSERT_TRUE(eventuallyRan("ldconsole", {"launch", "--index", std::to_string(instance)})) << instance;
    EXPECT_EQ(platform::readFile(config(instance) + ".bak_harbolt").value, before);
    auto after = jsonRead(platform::readFile(config(instance)).value);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value["basicSettings.adbDebug"], 1);
    EXPECT_EQ(after.value["name"], "inst" + std::to_string(instance));
  }
}

TEST_F(PowerTest, MuMuCommandsAndTheirFailures) {
  // The base set-up clears mumuManagerPath, and an empty path is answered as MuMu not being
  // installed.
  EXPECT_EQ(power(300, "on"), R"({"ok":false,"msg":"沒有安裝 MuMu "})");
  mumuManagerPath = sim->mumuManager();
  EXPECT_EQ(power(300, "on"), R"({"ok":true})");
  // MuMu indices start at 300, so 305 addresses VM 5, as 300 becomes "-v 0" in the runs below.
  auto failed = power(305, "off");  // the simulated manager has no VM 5
  EXPECT_NE(failed.find(R"("ok":false)"), std::string::npos) << failed;
  EXPECT_NE(failed.find("errcode"), std::string::npos) << failed;  // the manager's output is the message
  EXPECT_EQ(power(300, "fixadb"), R"({"ok":true})");
  EXPECT_TRUE(ran("MuMuManager", {"control", "-v", "0", "shutdown"}));
  EXPECT_TRUE(eventuallyRan("MuMuManager", {"control", "-v", "0", "launch"}));
}

}  // namespace
}  // namespace host
