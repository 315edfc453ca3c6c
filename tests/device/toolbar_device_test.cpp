/*
 * Sends the toolbar's HTTP requests for emulator actions and package installs to the real handlers
 * and checks the exact JSON reply. The simulator records console calls, shell commands, stopped
 * apps and installs, which shows whether a request had an effect or was refused before anything
 * ran. The install tests build on the action tests' fixture and move temporary files to a folder
 * they can inspect.
 */
#include <chrono>

#include "emulators/emuact.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "platform/file_system.h"
#include "raw_http.h"
#include "sim_fixture.h"
#include "stream/emurecover.h"
#include "test_folder.h"

namespace host {
namespace {

// An LDPlayer instance (device 0), a MuMu VM (device 300) and a phone with recent tasks (device 100).
class ToolbarTest : public test::SimTest {
 protected:
  // Each recent task covers one case for "clean": 11 and 12 share a package, 13 is the foreground
  // app, 14 and 15 belong to the system and the emulator, 16 is marked intent_only, and 17 has a
  // package name with a shell command in it.
  std::string scenario() const override {
    return R"({
      "ldplayer":[{"index":0,"name":"雷電模擬器","running":true}],
      "mumu":[{"index":0,"name":"MuMu模擬器12","running":true}],
      "phones":[{"serial":"CLEANME","model":"Phone","api":29,"fg":"com.example.fg","recents":[
        {"id":11,"pkg":"com.example.game","uid":10123},
        {"id":12,"pkg":"com.example.game","uid":10123},
        {"id":13,"pkg":"com.example.fg","uid":10124},
        {"id":14,"pkg":"com.android.systemui","uid":10040},
        {"id":15,"pkg":"com.ldmnq.anything","uid":10041},
        {"id":16,"pkg":"com.example.tool","uid":10130,"intent_only":true},
        {"id":17,"pkg":"com.evil;reboot","uid":10131}]}]})";
  }
  void SetUp() override {
    SimTest::SetUp();
    putDev({.Index = 0, .Name = "雷電模擬器", .Serial = "127.0.0.1:5555", .LDRunning = true, .LDSeen = true});
    putDev({.Index = 300, .Name = "MuMu", .Serial = "127.0.0.1:16384", .LDRunning = true, .LDSeen = true});
    putDev({.Index = 100, .Name = "Phone", .Serial = "CLEANME", .Phone = true});
  }

  // A request that fails is recorded as a test failure, but the call still returns, so the
  // caller's own checks run as well.
  net::HttpReply call(const std::string& method, const std::string& target, const std::string& body = "") {
    auto reply = net::httpDo({method, server.url(target), {}, body, std::chrono::seconds(60)});
    EXPECT_TRUE(reply.ok()) << reply.err.text();
    return reply.value;
  }
  std::string act(const std::string& body) { return call("POST", "/api/emuact", body).body; }
  // The list grows over the whole test, so callers compare its size before and after an action.
  Json consoles() const { return jsonRead(sim->get("/consoles").body).value["calls"]; }

  // Picks the handler by path alone and leaves the method to it, which is why GET requests can be
  // tested here too.
  net::TestServer server{[](net::Response& w, net::Request& r) {
    if (r.path() == "/api/emuact") handleEmuAct(w, r);
    if (r.path() == "/api/apk") handleApk(w, r);
  }};
};

TEST_F(ToolbarTest, CleanStopsEachAppOnceAndRemovesItsTasks) {
  // n counts apps, not tasks: three tasks are removed, but 11 and 12 belong to the same app, which
  // is stopped once.
  EXPECT_EQ(act(R"({"i":100,"act":"clean"})"), R"({"ok":true,"n":2})");
  Json dev = jsonRead(sim->get("/device?serial=CLEANME").body).value;
  EXPECT_EQ(dev["force_stopped"], Json::parse(R"(["com.example.game","com.example.tool"])"));
  EXPECT_EQ(dev["removed_tasks"], Json::parse("[11,12,16]"));
  EXPECT_EQ(dev["kill_all"], 1);
  // The task whose affinity carries a shell command was skipped, not run.
  for (const auto& cmd : dev["shell"]) EXPECT_EQ(cmd.get<std::string>().find("reboot"), std::string::npos) << cmd;
}

TEST_F(ToolbarTest, ShakeAndLocateRunTheConsoleOrAreRefused) {
  // Accepted requests come first, then refusals. Field names match in any letter case, as "I",
  // "ACT" and "Lng" show, and coordinates are written with six decimals, longitude first: -73.9857
  // becomes -73.985700.
  struct Case {
    std::string body, reply;
    std::vector<std::string> consoleArgs;  // empty: nothing may run
  } cases[] = {
      {R"({"i":0,"act":"shake"})", R"({"ok":true})",
       {"action", "--index", "0", "--key", "call.shake", "--value", "null"}},
      {R"({"i":0,"act":"locate","lng":121.5,"lat":0})", R"({"ok":true})",
       {"locate", "--index", "0", "--LLI", "121.500000,0.000000"}},
      {R"({"I":0,"ACT":"locate","Lng":-73.9857,"Lat":40.748817})", R"({"ok":true})",
       {"locate", "--index", "0", "--LLI", "-73.985700,40.748817"}},
      {R"({"i":0,"act":"locate","lng":0,"lat":0})", R"({"ok":false,"msg":"經緯度不對"})", {}},
      {R"({"i":0,"act":"locate","lng":10,"lat":91})", R"({"ok":false,"msg":"經緯度不對"})", {}},
      {R"({"i":300,"act":"shake"})", R"({"ok":false,"msg":"MuMu 模擬器不支援搖一搖"})", {}},
      {R"({"i":300,"act":"locate","lng":121.5,"lat":25})", R"({"ok":false,"msg":"MuMu 模擬器不支援定位"})", {}},
      {R"({"i":0,"act":"fly"})", R"({"ok":false,"msg":"不支援的動作"})", {}},
      {R"({"i":55,"act":"shake"})", R"({"ok":false,"msg":"找不到這台模擬器（可能沒開機）"})", {}},
      {R"({"i":"0","act":"shake"})", R"({"ok":false,"msg":"參數不對"})", {}},
      {R"({"i":0,"act":"shake")", R"({"ok":false,"msg":"參數不對"})", {}},
      {R"({"i":0,"act":"shake","pad":")" + std::string(5000, ' ') + R"("})", R"({"ok":false,"msg":"參數不對"})", {}},
  };
  // Latitude 0 is accepted with longitude 121.5, but 0 for both is refused, as is latitude 91,
  // beyond the pole. The last body is valid JSON and is refused for its length alone, padded with
  // 5000 spaces.
  for (const auto& c : cases) {
    size_t before = consoles().size();
    EXPECT_EQ(act(c.body), c.reply) << c.body.substr(0, 80);
    Json runs = consoles();
    if (c.consoleArgs.empty()) {
      // A refusal has to come before the console is started, so the number of calls must not
      // change.
      EXPECT_EQ(runs.size(), before) << c.body.substr(0, 80);
    } else {
      ASSERT_EQ(runs.size(), before + 1) << c.body;
      EXPECT_EQ(runs.back()["program"], "ldconsole");
      EXPECT_EQ(runs.back()["args"].get<std::vector<std::string>>(), c.consoleArgs) << c.body;
    }
  }
  // The action is taken from a POST body; another method gets the same reply as unreadable
  // parameters.
  EXPECT_EQ(call("GET", "/api/emuact").body, R"({"ok":false,"msg":"參數不對"})");
}

TEST_F(ToolbarTest, SoftwareEncoderSwitchIsStoredAndReadBack) {
  test::TempFolder data;
  auto saved = platform::getEnv("XDG_DATA_HOME");
  platform::setEnv("XDG_DATA_HOME", data.path());
  // Remembered switches are dropped once the folder has changed, so the first swget starts from
  // this test's empty folder.
  swEncForget();
  EXPECT_EQ(act(R"({"i":0,"act":"swget"})"), R"({"ok":true,"on":false})");
  EXPECT_EQ(act(R"({"i":0,"act":"swon"})"), R"({"ok":true})");
  EXPECT_EQ(act(R"({"i":0,"act":"swget"})"), R"({"ok":true,"on":true})");
  // The request names the device by index, but the switch is kept under its serial.
  EXPECT_TRUE(swEncOn("127.0.0.1:5555"));
  EXPECT_EQ(act(R"({"i":0,"act":"swoff"})"), R"({"ok":true})");
  EXPECT_EQ(act(R"({"i":0,"act":"swget"})"), R"({"ok":true,"on":false})");
  // Dropped again so that the switch of this test doesn't reach later ones.
  swEncForget();
  platform::setEnv("XDG_DATA_HOME", saved.value_or(""));
}

// Temporary files of the test go to a folder of its own, so leftovers can be seen.
class ApkTest : public ToolbarTest {
 protected:
  void SetUp() override {
    ToolbarTest::SetUp();
    saved_ = platform::getEnv("TMPDIR");
    // Set after the base class is ready, so that the folder holds nothing but what the install
    // requests leave there.
    platform::setEnv("TMPDIR", temp.path());
  }
  void TearDown() override {
    platform::setEnv("TMPDIR", saved_.value_or("/tmp"));
    ToolbarTest::TearDown();
  }
  bool tempEmpty() const { return platform::listDir(temp.path()).value.empty(); }

  test::TempFolder temp;
  std::optional<std::string> saved_;
};

TEST_F(ApkTest, InstallsAnUploadedPackage) {
  // Four signature bytes as at the start of a ZIP file plus 5000 more give the size of 5004 in the
  // reply. The name ends in .APK to show that the suffix matches in any letter case.
  const std::string apk = "PK\x03\x04" + std::string(5000, 'a');
  EXPECT_EQ(call("POST", "/api/apk?i=100&name=Game.APK", apk).body, R"({"ok":true,"size":5004})");
  Json dev = jsonRead(sim->get("/device?serial=CLEANME").body).value;
  EXPECT_EQ(dev["installed"].size(), 1u) << dev["installed"].dump();
  bool installR = false;
  // Looks for a shell request that installs the copy on the device, with every argument in single
  // quotes and -r to replace an installed version.
  for (const auto& r : requests())
    if (r.rfind("shell", 0) == 0 && r.find(":pm 'install' '-r' '/data/local/tmp/hbapk-") != std::string::npos) installR = true;
  EXPECT_TRUE(installR);
  EXPECT_TRUE(tempEmpty());

  // An empty file passes the name check and fails on the device, whose own message is handed on in
  // the reply. The temporary file has to go in this case as well.
  auto failed = call("POST", "/api/apk?i=100&name=empty.apk", "");
  EXPECT_EQ(failed.body.find(R"({"ok":false,"msg":"安裝失敗：)"), 0u) << failed.body;
  EXPECT_NE(failed.body.find("Failure [INSTALL_PARSE_FAILED_NOT_APK"), std::string::npos) << failed.body;
  EXPECT_TRUE(tempEmpty());
}

TEST_F(ApkTest, RefusalsComeBeforeTheBodyIsRead) {
  const std::string refusal = R"({"ok":false,"msg":"只能安裝 .apk 檔，而且模擬器要開著"})";
  // One target for each reason: a wrong suffix, a device that isn't registered, and no name at
  // all.
  for (const char* target : {"/api/apk?i=100&name=game.zip", "/api/apk?i=55&name=game.apk", "/api/apk?i=100"}) {
    // The body is announced but never sent: only a handler that does not read it can answer.
    std::string reply = test::rawHttp(
        server.port(), std::string("POST ") + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n");
    EXPECT_NE(reply.find(refusal), std::string::npos) << target << ": " << reply;
  }
  EXPECT_EQ(call("GET", "/api/apk?i=100&name=game.apk").body, refusal);
  EXPECT_TRUE(tempEmpty());
}

TEST_F(ApkTest, OneByteOverTheLimitIsRefusedWithoutLeftovers) {
  // The announced length is 300 * 1024 * 1024 + 1 = 314572801, one byte over the limit. Just
  // 100000 bytes follow, so the reply has to come without the rest of the body.
  std::string reply = test::rawHttp(
      server.port(), "POST /api/apk?i=100&name=big.apk HTTP/1.1\r\nHost: x\r\nContent-Length: 314572801\r\n\r\n" +
                         std::string(100000, 'x'));
  EXPECT_NE(reply.find(R"({"ok":false,"msg":"接收失敗（檔案太大？上限 300MB）"})"), std::string::npos) << reply;
  EXPECT_TRUE(tempEmpty());
  Json dev = jsonRead(sim->get("/device?serial=CLEANME").body).value;
  // The refused upload never got as far as the device.
  EXPECT_TRUE(dev["installed"].empty());
}

}  // namespace
}  // namespace host
