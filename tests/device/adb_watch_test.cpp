/*
 * Drives single passes of the ADB watcher against the simulator and judges them by the requests
 * that arrive there. A test sets link states through sim->post, registers devices with putDev and
 * calls markViewReq, since a pass without a recent view request sends no device query. After
 * adbWatchPass or adbRecover has run, count tallies exact request strings, so a missing step and a
 * repeated one both fail.
 */
#include "core/adb.h"
#include "emulators/ld.h"
#include "sim_fixture.h"

namespace host {
namespace {

class AdbWatchTest : public test::SimTest {
 protected:
  static int count(const std::vector<std::string>& reqs, const std::string& r) {
    return int(std::count(reqs.begin(), reqs.end(), r));
  }
};

TEST_F(AdbWatchTest, IdleUntilASessionWasOpened) {
  AdbWatchTiming timing;
  adbWatchPass(timing);
  EXPECT_EQ(count(requests(), "host:devices"), 0);
  markViewReq();
  timing.activeAfterView = std::chrono::milliseconds(0);  // the window has passed
  adbWatchPass(timing);
  EXPECT_EQ(count(requests(), "host:devices"), 0);
  // With the default timing the mark set above still counts as recent, so this pass does query.
  adbWatchPass();
  EXPECT_EQ(count(requests(), "host:devices"), 1);
}

TEST_F(AdbWatchTest, RecoversOfflineLinksAndReconnectsMissingLdPlayerOnly) {
  ASSERT_EQ(sim->adb({"connect", "127.0.0.1:5555"}).exitCode, 0);
  sim->post("/device?serial=127.0.0.1:5555", R"({"state":"offline"})");
  sim->post("/device?serial=SIMPHONE01", R"({"state":"offline"})");
  // A running LDPlayer instance and a running MuMu instance that ADB does not list.
  putDev({.Index = 3, .Name = "雷電", .Serial = "127.0.0.1:5561", .LDRunning = true, .LDSeen = true});
  putDev({.Index = 300, .Name = "MuMu", .Serial = "127.0.0.1:16384", .LDRunning = true, .LDSeen = true});
  putDev({.Index = 4, .Name = "stopped", .Serial = "127.0.0.1:5563", .LDRunning = false, .LDSeen = true});
  markViewReq();
  adbWatchPass();
  auto reqs = requests();
  EXPECT_EQ(count(reqs, "host:reconnect-offline"), 2);
  EXPECT_EQ(count(reqs, "host:disconnect:127.0.0.1:5555"), 1);
  EXPECT_EQ(count(reqs, "host:connect:127.0.0.1:5555"), 2);  // the test's own connect and the recovery
  EXPECT_EQ(count(reqs, "host-serial:127.0.0.1:5555:get-state"), 1);
  EXPECT_EQ(count(reqs, "host-serial:SIMPHONE01:get-state"), 1);
  // A USB serial has no address to dial, so the phone gets a state check but no disconnect.
  EXPECT_EQ(count(reqs, "host:disconnect:SIMPHONE01"), 0);
  // Index 3 is dialled because it runs yet is missing from ADB's list; 300 is passed over as MuMu
  // and 4 as stopped.
  EXPECT_EQ(count(reqs, "host:connect:127.0.0.1:5561"), 1);
  EXPECT_EQ(count(reqs, "host:connect:127.0.0.1:16384"), 0);
  EXPECT_EQ(count(reqs, "host:connect:127.0.0.1:5563"), 0);
}

TEST_F(AdbWatchTest, RecoverGivesTheStateAdbReports) {
  ASSERT_EQ(sim->adb({"connect", "127.0.0.1:5555"}).exitCode, 0);
  sim->post("/device?serial=127.0.0.1:5555", R"({"state":"offline"})");
  EXPECT_EQ(adbRecover("127.0.0.1:5555"), "device");
  // With recover set to false the simulated link stays offline through the recovery attempt.
  sim->post("/device?serial=127.0.0.1:5555", R"({"state":"offline","recover":false})");
  std::string state = adbRecover("127.0.0.1:5555");  // adb words an offline device as an error
  EXPECT_NE(state, "device");
  EXPECT_NE(state.find("offline"), std::string::npos) << state;
}

}  // namespace
}  // namespace host
