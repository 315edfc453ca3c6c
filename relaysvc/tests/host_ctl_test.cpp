/*
 * Checks the control socket a host keeps open to the relay: who may open it, the "tokens" message
 * it starts with, and how requests for codes, removals and tunnel addresses are handled. The relay
 * stays silent on requests it refuses, so tests send one that is answered right behind and rely on
 * messages being handled in order. Effects are confirmed in the store or the hub as well as on the
 * socket.
 */
#include <gtest/gtest.h>

#include "relay_fixture.h"

namespace relay::test {
namespace {

using host::Json;

// The relay is declared first because the host registers with it during construction.
struct CtlTest : ::testing::Test {
  RelayFixture relay;
  Store::NewHost h = relay.registerHost();

  // Writes a phone straight to the store, without a code. exp is an absolute time, 0 for no end,
  // and added decides the phone's place in the list. ASSERT needs a function returning void, and
  // on failure it leaves only this helper, not the test.
  void addPhone(const std::string& token, const std::string& role, std::int64_t exp, std::int64_t added,
                const std::string& account = "") {
    ASSERT_FALSE(relay.store->addPhone(h.hostId, {token, "phone " + token, role, account, "", added, exp}));
  }
  // Asks for a code and gives the answer; a request the relay ignores is detected by the answer to the valid
  // request sent right behind it.
  Json askCode(host::net::WebSocket& ws, const std::string& request) {
    EXPECT_FALSE(ws.sendText(request));
    // Returns whatever message comes next, so anything queued earlier must have been read before.
    return RelayFixture::readJson(ws);
  }
};

TEST_F(CtlTest, WrongPairIsRefusedBeforeTheUpgrade) {
  // The second host's secret is genuine, so the first target fails only because it belongs to a
  // different id.
  auto other = relay.registerHost();
  for (const auto& target : {"/host/ctl?hostId=" + h.hostId + "&secret=" + other.secret,
                             "/host/ctl?hostId=" + h.hostId, "/host/ctl?hostId=zz&secret=" + h.secret}) {
    // A plain GET shows the status, which the failed dial below does not; the dial shows that no
    // socket opens either.
    EXPECT_EQ(relay.get(target).status, 401) << target;
    EXPECT_FALSE(host::net::dialWebSocket(relay.server->wsUrl(target)).ok()) << target;
  }
}

TEST_F(CtlTest, LeadingSlashesRouteAsOne) {
  for (const char* slashes : {"/", "//", "///"}) {
    auto ws = host::net::dialWebSocket(relay.server->wsUrl(relay.ctlTarget(h, slashes)));
    ASSERT_TRUE(ws.ok()) << slashes;
    EXPECT_EQ(RelayFixture::readJson(*ws.value)["t"], "tokens");
  }
}

TEST_F(CtlTest, TokensListAdmittedPhonesAndAllPhonesInPairingOrder) {
  ASSERT_FALSE(relay.store->addAccount("amy", "pw"));
  // Without a WHERE clause this touches every host, which is fine while only one is registered.
  ASSERT_TRUE(relay.store->db().run("UPDATE hosts SET owner = 'amy'").ok());
  const std::int64_t now = relay.clock.now();
  // Inserted out of order on purpose: the added values 3, 1 and 2 must come back as expired, live,
  // forever.
  addPhone("forever", "owner", 0, 3, "amy");
  addPhone("expired", "view", now - 1000, 1);
  addPhone("live", "control", now + 3600000, 2);
  Json tokens;
  auto ws = relay.connectHost(h, &tokens);
  // "list" holds only the tokens admitted now, while "phones" below still names the expired one.
  EXPECT_EQ(tokens["list"], Json({"live", "forever"}));
  ASSERT_EQ(tokens["phones"].size(), 3u);
  EXPECT_EQ(tokens["phones"][0]["k"], "expired");
  // Compares the whole object, so an extra field, such as the phone's account, would fail here.
  EXPECT_EQ(tokens["phones"][2],
            Json({{"k", "forever"}, {"name", "phone forever"}, {"added", 3}, {"role", "owner"}, {"exp", 0}}));
  EXPECT_EQ(tokens["owner"], "amy");

  RelayFixture empty;
  Json none;
  auto ws2 = empty.connectHost(empty.registerHost(), &none);
  // Compared as text, so the order of the keys and the empty arrays count too.
  EXPECT_EQ(none.dump(), R"({"t":"tokens","list":[],"phones":[],"owner":""})");
}

TEST_F(CtlTest, ANewControlSocketEndsTheOldOne) {
  auto first = relay.connectHost(h);
  auto second = relay.connectHost(h);
  EXPECT_FALSE(first->read().ok());
  // The end of the old socket must not mark the host offline, since the newer one has taken its
  // place.
  EXPECT_TRUE(relay.service->hub().online(h.hostId));
  // The newer socket is the one in use.
  auto code = askCode(*second, R"({"t":"paircode","role":"view","hours":24,"transfer":false})");
  EXPECT_EQ(code["t"], "paircode");
  second.reset();
  // The relay notices the closed socket in its own time, so the state is polled for up to five
  // real seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (relay.service->hub().online(h.hostId) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(relay.service->hub().online(h.hostId));
}

// Eleven cases send 19 messages in all, below the thirty codes a minute that a host may ask for,
// so the limit cannot be what silences a refused request.
TEST_F(CtlTest, PairCodesFollowTheirRules) {
  auto ws = relay.connectHost(h);
  const std::string valid = R"({"t":"paircode","role":"control","hours":24,"transfer":false})";
  struct Case {
    const char* what;
    std::string request;
    bool answered;
    std::string role;
    int hours;
  } cases[] = {
      {"control for a day", valid, true, "control", 24},
      {"owner with transfer", R"({"t":"paircode","role":"owner","hours":0,"transfer":true})", true, "owner", 0},
      {"view for a year", R"({"t":"paircode","role":"view","hours":8760,"transfer":false})", true, "view", 8760},
      {"owner without transfer", R"({"t":"paircode","role":"owner","hours":0,"transfer":false})", false, "", 0},
      {"unknown role", R"({"t":"paircode","role":"admin","hours":1,"transfer":false})", false, "", 0},
      {"hours over a year", R"({"t":"paircode","role":"view","hours":8761,"transfer":false})", false, "", 0},
      {"negative hours", R"({"t":"paircode","role":"view","hours":-1,"transfer":false})", false, "", 0},
      {"fractional hours", R"({"t":"paircode","role":"view","hours":1.5,"transfer":false})", false, "", 0},
      {"ping", R"({"t":"ping"})", false, "", 0},
      {"unknown type", R"({"t":"dance"})", false, "", 0},
      {"not JSON", "hello", false, "", 0},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(ws->sendText(c.request));
    // For a refused request, the valid one behind it supplies the answer. Had the refused one been
    // answered after all, its code would be read first and fail the role check below: 8761 hours,
    // say, would yield "view" where "control" is expected.
    if (!c.answered) {
      ASSERT_FALSE(ws->sendText(valid));
    }
    Json answer = RelayFixture::readJson(*ws);
    ASSERT_EQ(answer["t"], "paircode") << c.what;
    EXPECT_EQ(answer["ttl"], 600);
    std::string code = answer["code"];
    EXPECT_EQ(code.size(), 9u) << code;  // "XXXX-XXXX"
    // Owner codes are taken with the flag set, others without it. The code is looked up exactly as
    // the host received it, dash included.
    auto taken = relay.store->takePairCode(code, relay.clock.now(), c.answered && c.role == "owner");
    ASSERT_TRUE(taken) << c.what;
    EXPECT_EQ(taken->role, c.answered ? c.role : "control") << c.what;
    if (c.answered) {
      EXPECT_EQ(taken->hours, c.hours) << c.what;
    }
  }
}

TEST_F(CtlTest, ThirtyCodesAMinutePerHost) {
  auto ws = relay.connectHost(h);
  const std::string req = R"({"t":"paircode","role":"view","hours":24,"transfer":false})";
  for (int i = 0; i < 30; ++i) ASSERT_EQ(askCode(*ws, req)["t"], "paircode") << i;
  ASSERT_FALSE(ws->sendText(req));  // the 31st goes unanswered
  // An unpair answers with "tokens", which shows the 31st was handled before the clock moves.
  addPhone("p", "view", 0, 1);
  ASSERT_FALSE(ws->sendText(R"({"t":"unpair","k":"p"})"));
  EXPECT_EQ(RelayFixture::readJson(*ws)["t"], "tokens");
  // Counting rows shows that the 31st request made no code at all, and was not merely left
  // unanswered.
  EXPECT_EQ(relay.store->db().query("SELECT count(*) FROM pair_codes").value.at(0).at(0), SqlValue{30});
  relay.clock.advance(60 * 1000);
  Json next = askCode(*ws, req);
  EXPECT_EQ(next["t"], "paircode");
  // The earlier thirty are still stored, as only a minute has passed, so one new code makes 31.
  EXPECT_EQ(relay.store->db().query("SELECT count(*) FROM pair_codes").value.at(0).at(0), SqlValue{31});
}

TEST_F(CtlTest, RemovalsAnswerWithFreshTokens) {
  ASSERT_FALSE(relay.store->addAccount("amy", "pw"));
  // Has to run before the second host is registered below, as it sets the owner of every host in
  // the table.
  ASSERT_TRUE(relay.store->db().run("UPDATE hosts SET owner = 'amy'").ok());
  addPhone("a", "owner", 0, 1, "amy");
  addPhone("b", "control", 0, 2);
  addPhone("c", "view", 0, 3);
  auto other = relay.registerHost();
  ASSERT_FALSE(relay.store->addPhone(other.hostId, {"x", "x", "view", "", "", 1, 0}));
  auto ws = relay.connectHost(h);

  // Sends no "tokens" either: if it did, the read below would see a, b and c instead of a and c.
  ASSERT_FALSE(ws->sendText(R"({"t":"unpair","k":"x"})"));  // another host's phone: nothing happens
  ASSERT_FALSE(ws->sendText(R"({"t":"unpair","k":"b"})"));
  Json t = RelayFixture::readJson(*ws);
  EXPECT_EQ(t["list"], Json({"a", "c"}));
  EXPECT_EQ(relay.store->phones(other.hostId).value.size(), 1u);

  // Removes the owner and the phone held through that account, but keeps c, which was paired
  // without one.
  ASSERT_FALSE(ws->sendText(R"({"t":"unbindowner"})"));
  t = RelayFixture::readJson(*ws);
  EXPECT_EQ(t["list"], Json({"c"}));
  EXPECT_EQ(t["owner"], "");

  ASSERT_FALSE(ws->sendText(R"({"t":"unpairall"})"));
  t = RelayFixture::readJson(*ws);
  EXPECT_EQ(t["phones"], Json::array());
  // "All" means all phones of this host; the other host's phone must remain.
  EXPECT_EQ(relay.store->phones(other.hostId).value.size(), 1u);
}

TEST_F(CtlTest, QuickTunnelUrlIsKeptOnlyWhenItIsOne) {
  auto ws = relay.connectHost(h);
  struct Case {
    std::string url;
    std::string kept;
  } cases[] = {
      {"https://abc-12.trycloudflare.com", "https://abc-12.trycloudflare.com"},
      {"https://abc.trycloudflare.com/x", ""},
      {"https://ABC.trycloudflare.com", ""},
      {"https://evil.com/https://a.trycloudflare.com", ""},
      {"https://aXtrycloudflare.com", ""},
      {"http://abc.trycloudflare.com", ""},
      {"", ""},
  };
  // The good address comes first, so the second case also shows that a refused one clears what was
  // kept before. The row with X in place of the dot catches a pattern in which the dot matches any
  // character.
  for (const auto& c : cases) {
    ASSERT_FALSE(ws->sendText(host::jsonWrite({{"t", "url"}, {"url", c.url}})));
    // A code request behind it shows the url was handled.
    askCode(*ws, R"({"t":"paircode","role":"view","hours":24,"transfer":false})");
    EXPECT_EQ(relay.service->hub().quickUrl(h.hostId), c.kept) << c.url;
  }
}

// The limit is 65536 bytes a message. One byte more ends the connection, so the second half needs
// a new socket.
TEST_F(CtlTest, ReadLimitEndsTheSocket) {
  auto ws = relay.connectHost(h);
  // The relay may close while the message is still being written, so the send's result says nothing.
  ws->sendText(std::string(65537, ' '));
  EXPECT_FALSE(ws->read().ok());
  EXPECT_FALSE(relay.connectHost(h)->sendText(std::string(65536, ' '))) << "the limit itself is allowed";
}

}  // namespace
}  // namespace relay::test
