#include <signal.h>

#include <chrono>

#include "core/deadlines.h"
#include "core/devlist.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "sim_fixture.h"

namespace host {
namespace {

using test::SimTest;

class DeviceListTest : public SimTest {
 protected:
  // Starts a new server on each call, so whatever carries over from one list to the next lives in
  // the host's globals, not in the server.
  Json list() {
    net::TestServer server([](net::Response& w, net::Request& r) { handleList(w, r); });
    auto reply = net::httpDo({"GET", server.url("/api/list"), {}, "", std::chrono::seconds(30)});
    EXPECT_TRUE(reply.ok()) << reply.err.text();
    EXPECT_EQ(reply.value.header("Content-Type").value_or(""), "application/json");
    EXPECT_EQ(reply.value.body.back(), '\n');
    auto doc = jsonRead(reply.value.body);
    EXPECT_TRUE(doc.ok());
    EXPECT_EQ(doc.value["ok"], true);
    return doc.value["list"];
  }
  // The result points into the array passed in, so that array has to outlive it; null means no
  // entry has this index.
  static const Json* entry(const Json& list, int index) {
    for (const auto& e : list)
      if (e["i"] == index) return &e;
    return nullptr;
  }
};

TEST_F(DeviceListTest, DefaultSetListsRunningStoppedAndPhone) {
  Json items = list();
  ASSERT_EQ(items.size(), 3u) << items.dump();
  EXPECT_EQ(items[0]["i"], 0);
  EXPECT_EQ(items[1]["i"], 1);
  EXPECT_EQ(items[2]["i"], 100);

  EXPECT_EQ(items[0].dump(), R"({"i":0,"name":"雷電模擬器","on":true,"ag":true,"agV":true})");
  EXPECT_EQ(items[1].dump(), R"({"i":1,"name":"雷電模擬器-1","on":false,"ag":false,"agV":false})");
  EXPECT_EQ(items[2].dump(), R"({"i":100,"name":"📱 Pixel 7","on":true,"ag":true,"agV":true,"phone":true})");
  // The stopped instance was not probed.
  EXPECT_TRUE(requested("host:connect:127.0.0.1:5555"));
  EXPECT_FALSE(requested("host:connect:127.0.0.1:5557"));
}

TEST_F(DeviceListTest, HungConsoleProgramsEndAtTheirDeadline) {
  deadlines().console = std::chrono::seconds(1);
  deadlines().netstat = std::chrono::seconds(1);
  sim->post("/consoles", R"({"hang":["ldconsole","netstat"]})");

  // The emulators cannot be read, the phone still is; the list does not wait for the hung programs.
  auto started = std::chrono::steady_clock::now();
  Json items = list();
  // 6 s in total: the 1 s deadline set above, 3 s for a device probe and 2 s of slack.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1 + 3 + 2));
  ASSERT_NE(entry(items, 100), nullptr) << items.dump();

  sim->post("/consoles", R"({"hang":[]})");
  // Without the reset this list could fall within the 2 s throttle and skip ldconsole, leaving
  // instance 0 out although the program answers again.
  resetEmuRefreshThrottle();
  Json back = list();
  ASSERT_NE(entry(back, 0), nullptr) << back.dump();
  EXPECT_EQ((*entry(back, 0))["on"], true);
}

// A frozen ADB server (the simulator stopped) answers nothing: the list still answers within its deadlines,
// with the devices it knew.
TEST_F(DeviceListTest, FrozenAdbServerCostsTheListItsDeadlinesOnly) {
  ASSERT_EQ(list().size(), 3u);
  deadlines().adbList = std::chrono::seconds(1);
  deadlines().console = std::chrono::seconds(1);
  deadlines().netstat = std::chrono::seconds(1);
  resetEmuRefreshThrottle();
  clearListenerCache();
  ASSERT_EQ(::kill(sim->pid(), SIGSTOP), 0);
  auto started = std::chrono::steady_clock::now();
  Json items = list();
  auto took = std::chrono::steady_clock::now() - started;
  ::kill(sim->pid(), SIGCONT);
  // The consoles, netstat, the phone listing and the probes, each at most its second, one after the other.
  EXPECT_LT(took, std::chrono::seconds(4 + 2));
  ASSERT_NE(entry(items, 100), nullptr) << items.dump();
  EXPECT_EQ((*entry(items, 100))["ag"], true) << "a phone already known stays listed";
  ASSERT_NE(entry(items, 0), nullptr) << items.dump();
  EXPECT_EQ((*entry(items, 0))["ag"], false) << "its probe could not finish";
}

// An emulator whose link ADB lists as offline answers connect with "already connected": it is usable only
// once ADB reports it as a device again.
TEST_F(DeviceListTest, OfflineLinkIsListedWithoutAdbUnlessTheConnectBringsItBack) {
  struct Case {
    bool recover;
    bool ag;
  };
  for (Case c : {Case{false, false}, Case{true, true}}) {
    ASSERT_EQ(list().size(), 3u);  // the link exists
    sim->post("/device?serial=127.0.0.1:5555", jsonWrite(Json{{"state", "offline"}, {"recover", c.recover}}));
    Json items = list();
    const Json* e = entry(items, 0);
    ASSERT_TRUE(e) << items.dump();
    EXPECT_EQ((*e)["on"], true) << c.recover;  // it runs
    EXPECT_EQ((*e)["ag"], c.ag) << c.recover;
    EXPECT_EQ((*e)["agV"], c.ag) << c.recover;
    sim->post("/device?serial=127.0.0.1:5555", R"({"state":"device","recover":true})");
  }
}

TEST_F(DeviceListTest, IndexFilterLeavesOthersOut) {
  options().only = "0";
  Json items = list();
  ASSERT_EQ(items.size(), 1u) << items.dump();
  EXPECT_EQ(items[0]["i"], 0);
}

TEST_F(DeviceListTest, ConnectOutputDecidesTheProbe) {
  struct Case {
    std::string output;
    bool ag;
  } cases[] = {{"cannot connect to 127.0.0.1:5555: Connection refused", false},
               {"failed to authenticate to 127.0.0.1:5555", false},
               {"connected to 127.0.0.1:5555", true}};
  for (const auto& c : cases) {
    // Just the text of the connect reply changes between the cases. The refusals contain the
    // address too, so finding the address in the output is not enough to call the device
    // reachable.
    sim->post("/device?serial=127.0.0.1:5555", jsonWrite(Json{{"connect_output", c.output}}));
    Json items = list();
    const Json* e = entry(items, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)["on"], true) << c.output;  // it runs, whatever ADB says
    EXPECT_EQ((*e)["ag"], c.ag) << c.output;
    EXPECT_EQ((*e)["agV"], c.ag) << c.output;
  }
}

TEST_F(DeviceListTest, StoppedInstanceWithAdbOffIsSwitchedOnAndRunningOneOffered) {
  // Instance 1 is stopped: its switch is turned on at once. Instance 0 runs: it needs a restart first.
  std::string config0 = platform::joinPath(sim->ldPath(), "vms/config/leidian0.config");
  std::string config1 = platform::joinPath(sim->ldPath(), "vms/config/leidian1.config");
  // writeFile gives back an error value that is false on success, hence ASSERT_FALSE.
  ASSERT_FALSE(platform::writeFile(config0, R"({"basicSettings.adbDebug":0,"keep":"me"})"));
  ASSERT_FALSE(platform::writeFile(config1, R"({"basicSettings.adbDebug":false})"));
  Json items = list();
  EXPECT_EQ((*entry(items, 0))["needAdb"], true);
  EXPECT_FALSE(entry(items, 1)->contains("needAdb"));
  // The space after the colon was not in the text written above, so this matches the rewritten
  // file; false has become 1.
  EXPECT_NE(platform::readFile(config1).value.find("\"basicSettings.adbDebug\": 1"), std::string::npos);
  // The running instance's file must stay byte for byte as it was, since that instance is merely
  // offered the change through needAdb.
  EXPECT_EQ(platform::readFile(config0).value, R"({"basicSettings.adbDebug":0,"keep":"me"})");
}

TEST_F(DeviceListTest, PhoneKeepsItsIndexAndEmulatorRefreshIsThrottled) {
  list();
  auto consoleRuns = [&] {
    auto doc = jsonRead(sim->get("/consoles").body);
    return doc.ok() ? doc.value["calls"].size() : 0u;
  };
  // Taken after the first list, so the comparison below measures what the second one adds.
  size_t afterFirst = consoleRuns();
  list();  // within 2 s: ldconsole is not run again
  EXPECT_EQ(consoleRuns(), afterFirst);
  sim->post("/device?serial=SIMPHONE01", R"({"attached":false})");
  sim->post("/device?serial=SIMPHONE01", R"({"attached":true})");
  // No list is read while the phone is detached; on its return it must get 100 again instead of
  // the next number, 101.
  Json items = list();
  ASSERT_TRUE(entry(items, 100));
  EXPECT_FALSE(entry(items, 101));
}

// A probe that never ends is killed after its 3 s; the list still answers with the device unreachable.
TEST(DeviceListProbe, HangingConnectIsKilled) {
  auto tools = platform::createTempFile("hangadb");
  ASSERT_TRUE(tools.ok());
  std::string dir = tools.value + ".d";
  // The temporary file only supplies a unique name; the folder for the fake adb is made next to it
  // with the suffix .d.
  platform::removeFile(tools.value);
  // exec replaces the shell with sleep, so killing the child ends the sleep itself and leaves no
  // grandchild holding its output open.
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "' && printf '#!/bin/sh\\nexec sleep 30\\n' > '" + dir +
                         "/adb' && chmod +x '" + dir + "/adb'").c_str()),
            0);
  options() = Options();
  options().tools = dir;
  deviceFields dev;
  dev.Index = 7;
  dev.Name = "模擬器 7";
  dev.Serial = "127.0.0.1:5569";
  auto start = std::chrono::steady_clock::now();
  item it = probeDevice(dev);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(it.Ag);
  EXPECT_FALSE(it.On);
  EXPECT_LT(took, std::chrono::seconds(10));
  // The lower bound shows that the fake adb really ran and was waited for, as a failed start would
  // return at once; 100 ms are allowed for timer tolerance. The upper bound of 10 s stays far
  // below the 30 s sleep.
  EXPECT_GE(took, std::chrono::milliseconds(2900));
  std::system(("rm -rf '" + dir + "'").c_str());
  options() = Options();
}

}  // namespace
}  // namespace host
