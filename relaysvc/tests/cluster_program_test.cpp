// Two relay programs on one PostgreSQL database behind HAProxy, with the host program and the device simulator: the
// host registers through the proxy, a phone pairs on the node that does not hold the host's control socket
// and is admitted at once, the phone's roads through either node and through the proxy carry the device list,
// video and every input, and when the holding node stops the host moves to the other one.
#include <gtest/gtest.h>

#include <set>

#include "base/json.h"
#include "devicesim_harness.h"
#include "net/http_client.h"
#include "node_fixture.h"
#include "platform/process.h"
#include "platform/system.h"
#include "posix/postgres_server.h"
#include "store.h"
#include "support/posix/relay_nodes.h"
#include "test_folder.h"
#include "ws_viewer.h"

namespace relay::test {
namespace {

using host::Json;
using namespace std::chrono_literals;

host::net::HttpReply call(const std::string& method, const std::string& url, const std::string& body = "",
                          const std::map<std::string, std::string>& headers = {}) {
  host::net::HttpCall c;
  c.method = method;
  c.url = url;
  c.body = body;
  c.headers = headers;
  c.timeout = 20s;
  auto r = host::net::httpDo(c);
  return r.ok() ? r.value : host::net::HttpReply{};
}

std::int64_t wallNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Polls fn until it gives true or the deadline passes.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& fn) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (fn()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return fn();
}

// Everything the cases share, started once: the simulator, two nodes, the proxy, the host, a paired phone.
struct World {
  host::test::TempFolder folder;
  std::string db;  // the nodes' one PostgreSQL database
  std::unique_ptr<devicesim::SimulatorProcess> sim;
  std::unique_ptr<host::test::RelayNodeProgram> a, b;
  std::unique_ptr<host::test::HaproxyProgram> proxy;
  std::unique_ptr<host::platform::Process> pc;
  int pcPort = 0;
  std::string hostId, token, failure;
  std::string holderAtPairing;
  int firstRequestStatus = 0;  // of the phone's first request, made right after pairing
  bool listedAtOnce = false;   // the host's page listed the new phone within a second of its pairing
  std::optional<std::string> savedPath, savedData;

  host::test::RelayNodeProgram* node(const std::string& id) { return id == "a" ? a.get() : id == "b" ? b.get() : nullptr; }
  std::string holder() {
    auto store = Store::open(db);
    if (!store.ok()) return "";
    auto claim = store.value->hostClaim(hostId, wallNow());
    return claim ? claim->nodeId : "";
  }
  Json pcStatus() {
    host::net::HttpCall c;
    c.url = "http://127.0.0.1:" + std::to_string(pcPort) + "/relay";
    c.timeout = 5s;
    auto r = host::net::httpDo(c);
    auto doc = r.ok() ? host::jsonRead(r.value.body) : host::Result<Json>{};
    return doc.ok() && doc.value.is_object() ? doc.value : Json::object();
  }

  bool start() {
    auto fail = [&](const std::string& why) { return failure = why, false; };
    auto* postgres = host::test::PostgresServer::shared(&failure);
    if (!postgres) return false;
    db = postgres->freshDatabase(&failure);
    if (db.empty()) return false;
    sim = devicesim::SimulatorProcess::start({}, &failure);
    if (!sim) return false;
    const std::string secretFile = folder.path() + "/node-secret";
    if (host::platform::writeFile(secretFile, std::string(kNodeSecret) + "\n")) return fail("secret file");
    a = std::make_unique<host::test::RelayNodeProgram>(folder.path(), db, "a", secretFile);
    b = std::make_unique<host::test::RelayNodeProgram>(folder.path(), db, "b", secretFile);
    if (!a->start() || !b->start()) return fail("relay nodes did not start");
    proxy = std::make_unique<host::test::HaproxyProgram>(
        folder.path(), std::vector<std::pair<std::string, int>>{{"a", a->port()}, {"b", b->port()}});
    if (!proxy->start()) return fail("haproxy did not start");

    // The host finds the simulator's tools and netstat on its PATH, keeps its data in the test folder.
    savedPath = host::platform::getEnv("PATH");
    savedData = host::platform::getEnv("XDG_DATA_HOME");
    host::platform::setEnv("PATH", sim->binDir() + ":" + savedPath.value_or("/usr/bin:/bin"));
    host::platform::setEnv("XDG_DATA_HOME", folder.path() + "/data");
    pcPort = host::net::pickFreePort().value;
    auto exe = host::platform::executablePath().value;
    host::platform::ProcessSpec cmd;
    cmd.program = exe.substr(0, exe.rfind('/')) + "/../host";
    cmd.args = {"-dev", "-listen", "127.0.0.1:" + std::to_string(pcPort), "-relay", proxy->url(""), "-name", "desk-pc",
                "-relaycfg", folder.path() + "/relay.json", "-tools", sim->toolsDir(), "-ldpath", sim->ldPath(),
                "-adbport", std::to_string(sim->adbPort()), "-only", "", "-devices", ""};
    cmd.output = host::platform::OutputMode::Discard;
    auto started = host::platform::startProcess(cmd);
    if (!started.ok()) return fail("host: " + started.err.text());
    pc = std::move(started.value);
    if (!within(30s, [&] { return pcStatus().value("online", false); })) return fail("the host never came online");
    hostId = pcStatus().value("hostId", "");
    if (!within(5s, [&] { return !holder().empty(); })) return fail("no node claimed the host");
    holderAtPairing = holder();

    // A share code as the PC's user asks for one, typed into the phone on the node without the host.
    call("POST", "http://127.0.0.1:" + std::to_string(pcPort) + "/local/manage?share=control");
    std::string code;
    within(10s, [&] { return !(code = pcStatus().value("code", "")).empty(); });
    if (code.empty()) return fail("no share code");
    auto* other = node(holderAtPairing == "a" ? "b" : "a");
    auto paired = host::jsonRead(call("POST", other->url("/api/phone/pair"),
                                      host::jsonWrite({{"code", code}, {"name", "phone-7f3a"}, {"device", "d1"}}))
                                     .body);
    if (!paired.ok() || paired.value.value("token", "").empty()) return fail("pairing failed");
    token = paired.value.value("token", "");
    // The host lists its phones from the relay's "tokens": far sooner than any lease renewal could bring them.
    listedAtOnce = within(1s, [&] {
      return call("GET", "http://127.0.0.1:" + std::to_string(pcPort) + "/local/manage").body.find("phone-7f3a") !=
             std::string::npos;
    });
    firstRequestStatus = call("GET", other->url("/h/" + hostId + "/api/list?k=" + token)).status;
    return true;
  }

  ~World() {
    if (pc) {
      pc->kill();
      pc->wait();
    }
    proxy.reset();
    a.reset();
    b.reset();
    sim.reset();
    if (savedPath) host::platform::setEnv("PATH", *savedPath);
    host::platform::setEnv("XDG_DATA_HOME", savedData.value_or(""));
  }
};

class ClusterProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world_ = new World();
    if (!world_->start()) {
      startFailure_ = world_->failure;
      delete world_;
      world_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }
  void SetUp() override {
    if (!world_) GTEST_FAIL() << "the cluster did not start: " << startFailure_;
  }
  static World& w() { return *world_; }

  // Where a phone may come in: either node directly, or the one address in front.
  struct Entry {
    std::string name, http, ws;
  };
  std::vector<Entry> entries() {
    std::vector<Entry> out;
    for (auto* n : {w().a.get(), w().b.get()})
      if (n->running()) out.push_back({"node " + n->nodeId(), n->url(""), n->wsUrl("")});
    out.push_back({"haproxy", w().proxy->url(""), w().proxy->wsUrl("")});
    return out;
  }

  static World* world_;
  static std::string startFailure_;
};

World* ClusterProgramTest::world_ = nullptr;
std::string ClusterProgramTest::startFailure_;

// The sim's control messages for device 0 that press the menu key.
size_t menuPresses(const devicesim::SimulatorProcess& sim) {
  auto log = host::jsonRead(sim.get("/control?serial=127.0.0.1:5555").body);
  size_t n = 0;
  if (log.ok() && log.value.is_array())
    for (const auto& m : log.value)
      if (m.value("hex", "") == "0000000000bb0000000000000000") ++n;
  return n;
}

TEST_F(ClusterProgramTest, APhonePairedOnTheNodeWithoutTheHostIsAdmittedAtOnce) {
  ASSERT_FALSE(w().holderAtPairing.empty());
  EXPECT_TRUE(w().listedAtOnce) << "the host got the new \"tokens\" from the other node at once";
  EXPECT_EQ(w().firstRequestStatus, 200);
}

TEST_F(ClusterProgramTest, EveryEntryCarriesTheListVideoAndEveryInput) {
  constexpr size_t kInputs = 30;
  for (const auto& e : entries()) {
    SCOPED_TRACE(e.name);
    auto list = call("GET", e.http + "/h/" + w().hostId + "/api/list?k=" + w().token);
    ASSERT_EQ(list.status, 200) << list.body;
    auto doc = host::jsonRead(list.body);
    ASSERT_TRUE(doc.ok() && doc.value.value("ok", false)) << list.body;
    EXPECT_FALSE(doc.value["list"].empty()) << list.body;

    auto viewer = host::test::ViewerClient::open(e.ws + "/h/" + w().hostId + "/ws?i=0&k=" + w().token, true);
    ASSERT_TRUE(viewer);
    auto hello = host::jsonRead(viewer->nextText(20s).value_or(""));
    ASSERT_TRUE(hello.ok());
    EXPECT_EQ(hello.value.value("t", ""), "hello");
    EXPECT_EQ(hello.value.value("sw", 0), 720);
    const size_t pressedBefore = menuPresses(*w().sim);
    for (size_t i = 0; i < kInputs; ++i) viewer->send(R"({"t":"key","k":"menu"})");
    EXPECT_TRUE(within(15s, [&] { return menuPresses(*w().sim) >= pressedBefore + kInputs; }))
        << menuPresses(*w().sim) - pressedBefore << " of " << kInputs << " inputs arrived";
    EXPECT_EQ(menuPresses(*w().sim), pressedBefore + kInputs) << "each input once";
    // Video keeps coming while the inputs pass the other way.
    const auto seen = viewer->videoMessages();
    EXPECT_TRUE(within(10s, [&] { return viewer->videoMessages() >= seen + 10; }))
        << viewer->videoMessages() << " video messages in all";
  }
}

TEST_F(ClusterProgramTest, NodeCallsNeedTheSecretAndNeverPassTheProxy) {
  const std::string right = std::string("Bearer ") + kNodeSecret;
  const std::string body = host::jsonWrite({{"tokens", {w().token}}});
  struct Case {
    std::string what, url, auth;
    int status;
  } cases[] = {
      {"no secret", w().a->url("/node/cut"), "", 401},
      {"a wrong secret", w().b->url("/node/cut"), "Bearer not-the-secret", 401},
      {"through the proxy, with the secret", w().proxy->url("/node/cut"), right, 403},
      {"through the proxy, slashes doubled", w().proxy->url("//node/cut"), right, 403},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> headers;
    if (!c.auth.empty()) headers["Authorization"] = c.auth;
    EXPECT_EQ(call("POST", c.url, body, headers).status, c.status) << c.what;
  }
  // None of them cut the phone.
  EXPECT_EQ(call("GET", w().proxy->url("/h/" + w().hostId + "/api/list?k=" + w().token)).status, 200);
}

// Last: it stops a node.
TEST_F(ClusterProgramTest, WhenTheHoldingNodeStopsTheHostMovesToTheOtherAndThePhoneFollows) {
  const std::string gone = w().holder();
  ASSERT_FALSE(gone.empty());
  const std::string staying = gone == "a" ? "b" : "a";
  w().node(gone)->stop();
  // Within the lease and the host's back-off: it reconnects through the proxy, which no longer offers the
  // stopped node.
  EXPECT_TRUE(within(45s, [&] { return w().holder() == staying; })) << "holder " << w().holder();
  int status = 0;
  EXPECT_TRUE(within(30s, [&] {
    return (status = call("GET", w().proxy->url("/h/" + w().hostId + "/api/list?k=" + w().token)).status) == 200;
  })) << status;
  EXPECT_EQ(call("GET", w().node(staying)->url("/h/" + w().hostId + "/api/list?k=" + w().token)).status, 200);
  auto viewer = host::test::ViewerClient::open(w().proxy->wsUrl("/h/" + w().hostId + "/ws?i=0&k=" + w().token), true);
  ASSERT_TRUE(viewer);
  EXPECT_TRUE(viewer->nextText(20s)) << "greeted through the remaining node";
}

}  // namespace
}  // namespace relay::test
