// Two relay nodes in this process on one database file: a phone on one node reaches a host whose control
// socket is on the other, whichever node the host's tunnel reaches; changes made on one node reach the host
// on the other at once; and the node calls need the node secret.
#include <gtest/gtest.h>

#include "net/tcp_listen.h"
#include "posix/postgres_server.h"
#include "node_fixture.h"
#include "test_folder.h"

namespace relay::test {
namespace {

using host::Json;
using namespace std::chrono_literals;

// The database the nodes share: a file, or a fresh database on the tests' PostgreSQL server.
std::string sharedDatabase(const std::string& backend, const host::test::TempFolder& folder) {
  if (backend != "postgresql") return folder.path() + "/relay.db";
  std::string error;
  auto* server = host::test::PostgresServer::shared(&error);
  if (!server) throw std::runtime_error(error);
  std::string url = server->freshDatabase(&error);
  if (url.empty()) throw std::runtime_error(error);
  return url;
}

struct NodesTest : ::testing::TestWithParam<std::string> {
  host::test::TempFolder folder;
  const std::string db = sharedDatabase(GetParam(), folder);
  NodeFixture a{db, "a"};
  NodeFixture b{db, "b"};
  Store::NewHost h = a.store->addHost("pc").value;

  // A phone paired on node `on` with a code the store made.
  std::string pairOn(NodeFixture& on, const std::string& role = "control") {
    auto code = on.store->newPairCode({"", h.hostId, role, 0, false}, on.clock.now(), 600000).value;
    auto reply = on.call("POST", "/api/phone/pair", host::jsonWrite({{"code", code}, {"name", "phone"}}));
    EXPECT_EQ(reply.status, 200) << reply.body;
    return host::jsonRead(reply.body).value.value("token", "");
  }
  static bool listsToken(const std::optional<Json>& tokens, const std::string& token) {
    if (!tokens) return false;
    for (const auto& t : (*tokens)["list"])
      if (t == token) return true;
    return false;
  }
  // The "tokens" after the first `after` messages that lists (or no longer lists) token.
  static bool tokensArrive(NodeHost& host, const std::string& token, bool listed, size_t after) {
    for (size_t seen = after;;) {
      auto t = host.waitFor("tokens", seen);
      if (!t) return false;
      if (listsToken(t, token) == listed) return true;
      std::lock_guard lock(host.mu);
      seen = host.messages.size();
    }
  }
};

TEST_P(NodesTest, APhoneOnOneNodeReachesAHostOnTheOtherWhereverItsTunnelArrives) {
  struct Case {
    const char* tunnelNode;
    NodeFixture* tunnelTo;
  } cases[] = {{"the waiting node", &a}, {"the holding node, carried on to the waiting one", &b}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tunnelNode);
    NodeHost pc(b, h, [&]() -> NodeFixture& { return *c.tunnelTo; });
    ASSERT_TRUE(pc.waitFor("tokens"));
    const size_t before = pc.count();
    const std::string token = pairOn(a);
    EXPECT_TRUE(tokensArrive(pc, token, true, before)) << "a phone paired on a reaches the host on b at once";

    auto plain = a.call("POST", "/h/" + h.hostId + "/api/echo?x=1&k=" + token, "payload");
    EXPECT_EQ(plain.status, 200) << plain.body;
    EXPECT_EQ(plain.body, "POST /api/echo?x=1&k=" + token + "\npayload");
    auto open = pc.waitFor("open");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->value("sid", "").rfind("a.", 0), 0u) << open->dump();

    auto ws = host::net::dialWebSocket(a.server->wsUrl("/h/" + h.hostId + "/ws?k=" + token));
    ASSERT_TRUE(ws.ok()) << ws.err.text();
    const std::string bytes("\0\x01\xff binary", 10);
    ASSERT_FALSE(ws.value->sendText("text one"));
    ASSERT_FALSE(ws.value->sendBinary(bytes));
    ASSERT_FALSE(ws.value->sendText(""));
    for (auto [data, binary] : {std::pair{std::string("text one"), false}, {bytes, true}, {std::string(), false}}) {
      auto m = readWithin(*ws.value, 10s);
      ASSERT_TRUE(m && m->ok());
      EXPECT_EQ(m->value.data, data);
      EXPECT_EQ(m->value.binary, binary) << "the kind of each message is kept";
    }
    ws.value->closeNow();
  }
}

TEST_P(NodesTest, TheHostsStateOnItsNodeIsSeenFromTheOther) {
  NodeHost pc(b, h, [&]() -> NodeFixture& { return b; });
  ASSERT_TRUE(pc.waitFor("tokens"));
  const std::string token = pairOn(a);
  ASSERT_FALSE(pc.ctl->sendText(R"({"t":"url","url":"https://quick-one.trycloudflare.com"})"));
  Json seen;
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    seen = host::jsonRead(a.call("GET", "/api/phone/host?k=" + token).body).value;
    if (seen.value("quickUrl", "") != "") break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(seen.value("online", false), true) << seen.dump();
  EXPECT_EQ(seen.value("quickUrl", ""), "https://quick-one.trycloudflare.com") << seen.dump();

  // Gone from b: offline on a too, and its quick URL with it.
  pc.ctl->closeNow();
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    seen = host::jsonRead(a.call("GET", "/api/phone/host?k=" + token).body).value;
    if (!seen.value("online", true)) break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(seen.value("online", true), false) << seen.dump();
  EXPECT_EQ(seen.value("quickUrl", "-"), "");
  EXPECT_EQ(a.call("GET", "/h/" + h.hostId + "/api/list?k=" + token).status, 503);
}

TEST_P(NodesTest, APhoneRemovedOnTheHostsNodeLosesItsRoadOnTheOther) {
  NodeHost pc(b, h, [&]() -> NodeFixture& { return a; });
  ASSERT_TRUE(pc.waitFor("tokens"));
  const std::string token = pairOn(a), other = pairOn(a);
  auto ws = host::net::dialWebSocket(a.server->wsUrl("/h/" + h.hostId + "/ws?k=" + token));
  ASSERT_TRUE(ws.ok()) << ws.err.text();
  auto kept = host::net::dialWebSocket(a.server->wsUrl("/h/" + h.hostId + "/ws?k=" + other));
  ASSERT_TRUE(kept.ok()) << kept.err.text();
  ASSERT_FALSE(ws.value->sendText("before"));
  auto echoed = readWithin(*ws.value, 10s);
  ASSERT_TRUE(echoed && echoed->ok());
  ASSERT_EQ(echoed->value.data, "before");

  const size_t before = pc.count();
  ASSERT_FALSE(pc.ctl->sendText(host::jsonWrite({{"t", "unpair"}, {"k", token}})));
  EXPECT_TRUE(tokensArrive(pc, token, false, before));
  auto cut = readWithin(*ws.value, 10s);
  ASSERT_TRUE(cut) << "the removed phone's road on a ends, and soon";
  EXPECT_FALSE(cut->ok());
  ASSERT_FALSE(kept.value->sendText("still"));
  auto m = readWithin(*kept.value, 10s);
  ASSERT_TRUE(m && m->ok()) << "another phone's road stays";
  EXPECT_EQ(m->value.data, "still");
}

TEST_P(NodesTest, AnExpiringPhoneLeavesTheHostOnOneNodeAndLosesItsRoadOnTheOther) {
  NodeHost pc(b, h, [&]() -> NodeFixture& { return b; });
  ASSERT_TRUE(pc.waitFor("tokens"));
  auto code = a.store->newPairCode({"", h.hostId, "control", 1, false}, a.clock.now(), 600000).value;
  const std::string token =
      host::jsonRead(a.call("POST", "/api/phone/pair", host::jsonWrite({{"code", code}})).body).value.value("token", "");
  ASSERT_FALSE(token.empty());
  auto ws = host::net::dialWebSocket(a.server->wsUrl("/h/" + h.hostId + "/ws?k=" + token));
  ASSERT_TRUE(ws.ok()) << ws.err.text();
  const size_t before = pc.count();
  // An hour and a bit later on both nodes' clocks: each sweeps the same database for what it holds.
  a.clock.advance(3601 * 1000);
  b.clock.advance(3601 * 1000);
  EXPECT_TRUE(tokensArrive(pc, token, false, before)) << "b told its host";
  auto cut = readWithin(*ws.value, 10s);
  ASSERT_TRUE(cut) << "a cut the road it carries";
  EXPECT_FALSE(cut->ok());
}

TEST_P(NodesTest, AnOwnerBoundOnOneNodeIsToldToTheHostOnTheOther) {
  ASSERT_FALSE(a.store->addAccount("amy", "pw-amy-12"));
  NodeHost pc(b, h, [&]() -> NodeFixture& { return b; });
  ASSERT_TRUE(pc.waitFor("tokens"));
  auto session = host::jsonRead(a.call("POST", "/api/account/login", R"({"account":"amy","password":"pw-amy-12"})").body)
                     .value.value("session", "");
  ASSERT_FALSE(session.empty());
  auto code = a.store->newPairCode({"", h.hostId, "owner", 0, true}, a.clock.now(), 600000).value;
  const size_t before = pc.count();
  auto bound = a.call("POST", "/api/account/bind", host::jsonWrite({{"code", code}}),
                      {{"Authorization", "Bearer " + session}});
  ASSERT_EQ(bound.status, 200) << bound.body;
  auto tokens = pc.waitFor("tokens", before);
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->value("owner", ""), "amy");
}

TEST_P(NodesTest, ANewerControlSocketOnAnotherNodeEndsTheOlderOne) {
  NodeHost first(a, h, [&]() -> NodeFixture& { return a; });
  ASSERT_TRUE(first.waitFor("tokens"));
  NodeHost second(b, h, [&]() -> NodeFixture& { return a; });
  ASSERT_TRUE(second.waitFor("tokens"));
  EXPECT_TRUE(first.waitFor("closed")) << "b told a to let its socket go";
  for (int i = 0; i < 500 && a.service->hub().online(h.hostId); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(a.service->hub().online(h.hostId));

  // Its end on a did not take b's claim with it: a phone on a still reaches the host through b.
  const std::string token = pairOn(a);
  EXPECT_EQ(a.call("GET", "/h/" + h.hostId + "/api/list?k=" + token).status, 200);
  EXPECT_TRUE(second.waitFor("open"));
}

TEST_P(NodesTest, AHolderThatDoesNotAnswerLeavesItsHostOfflineAndLosesItWithItsLease) {
  const int closedPort = host::net::pickFreePort().value;
  const auto wallNow = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
  const NodeRef gone{"gone", "http://127.0.0.1:" + std::to_string(closedPort)};
  ASSERT_FALSE(a.store->renewNode(gone, wallNow + 30000));
  ASSERT_TRUE(a.store->claimHost(h.hostId, gone.nodeId, wallNow + 30000, wallNow).ok());
  const std::string token = pairOn(a);

  auto status = [&] { return host::jsonRead(a.call("GET", "/api/phone/host?k=" + token).body).value; };
  EXPECT_EQ(status().value("online", false), true) << "within its lease the claim stands";
  auto asked = a.call("GET", "/h/" + h.hostId + "/api/list?k=" + token);
  EXPECT_EQ(asked.status, 503);
  EXPECT_EQ(host::jsonRead(asked.body).value.value("msg", ""), "電腦目前不在線上");

  ASSERT_FALSE(a.store->renewNode(gone, wallNow - 1));  // its lease runs out, unrenewed
  EXPECT_EQ(status().value("online", true), false);
}

TEST_P(NodesTest, NodeCallsNeedTheNodeSecretAndARelayAloneHasNone) {
  NodeFixture alone(folder.path() + "/alone.db", "");
  NodeFixture stranger(db, "c", "another-secret-0123456789abcdef");
  const std::string right = std::string("Bearer ") + kNodeSecret;
  const std::string cut = R"({"tokens":["t"]})";
  struct Case {
    const char* what;
    NodeFixture* to;
    std::string path, auth;
    int status;
  } cases[] = {
      {"no secret", &a, "/node/cut", "", 401},
      {"a wrong secret", &a, "/node/cut", "Bearer wrong", 401},
      {"the secret as a query would carry it", &a, "/node/cut?k=" + std::string(kNodeSecret), "", 401},
      {"a prefix of the secret", &a, "/node/cut", right.substr(0, right.size() - 1), 401},
      {"another cluster's secret", &stranger, "/node/cut", right, 401},
      {"the tunnel without a secret", &a, "/node/tunnel?sid=a.x&hostId=" + h.hostId, "", 401},
      {"a relay alone", &alone, "/node/cut", right, 404},
      {"the right secret", &a, "/node/cut", right, 200},
      {"the right secret, a host not here", &a, "/node/ctl", right, 400},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> headers;
    if (!c.auth.empty()) headers["Authorization"] = c.auth;
    EXPECT_EQ(c.to->call("POST", c.path, cut, headers).status, c.status) << c.what;
  }
  EXPECT_EQ(a.call("POST", "/node/ctl", host::jsonWrite({{"hostId", h.hostId}, {"msg", "{}"}}),
                   {{"Authorization", right}})
                .status,
            404)
      << "a host without a control socket here";
}

INSTANTIATE_TEST_SUITE_P(Backends, NodesTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace relay::test
