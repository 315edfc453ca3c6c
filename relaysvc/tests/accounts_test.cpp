/*
 * Exercises the relay's account, phone and web endpoints over real HTTP, checking each reply and
 * what a connected host hears on its control socket. A test typically makes a code straight in the
 * store, spends it through call(), then reads the effect back from the API or the socket. Messages
 * on that socket queue up, so they must be read in the order of the calls that caused them. Limits
 * and expiry run on the relay's own clock, which tests push forward instead of waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "relay_fixture.h"
#include "webapp/web_files.h"

namespace relay::test {
namespace {

using host::Json;

// In milliseconds, as the relay's clock counts: 86,400,000. The 64-bit type matters further down,
// where 30 * kDay is 2,592,000,000 and would overflow a 32-bit int.
constexpr std::int64_t kDay = 24 * 3600 * 1000;

// gtest builds this anew for each test. The relay must stay declared before the host, because
// members are initialised in that order and the host registers with the relay.
struct AccountsTest : ::testing::Test {
  RelayFixture relay{proxied()};
  Store::NewHost h = relay.registerHost("客廳電腦");

  // Static because it runs inside the initialiser of the first member, before the rest of the
  // fixture exists.
  static Settings proxied() {
    Settings s;
    s.trustProxy = true;  // lets a test speak from many client addresses
    return s;
  }
  // Puts a code in the store without needing a control socket. The code itself lives 600000 ms,
  // ten minutes of relay time; hours is how long the paired phone stays admitted, with 0 for no
  // end. The last flag is set for owner codes alone, like "transfer" in a host's own request.
  std::string code(const std::string& role, int hours) {
    return relay.store->newPairCode({"", h.hostId, role, hours, role == "owner"}, relay.clock.now(), 600000).value;
  }
  host::net::HttpReply call(const std::string& method, const std::string& target, const Json& body,
                            const std::string& bearerToken = "", const std::string& client = "10.0.0.1") {
    host::net::HttpCall c;
    c.method = method;
    c.url = relay.server->url(target);
    c.headers["X-Forwarded-For"] = client;
    if (!bearerToken.empty()) c.headers["Authorization"] = "Bearer " + bearerToken;
    // Only a POST carries the body, which is why GET callers pass an empty one.
    if (method == "POST") c.body = host::jsonWrite(body);
    return host::net::httpDo(c).value;
  }
  Json json(const host::net::HttpReply& r) { return host::jsonRead(r.body).value; }
  // Creates the account as well as signing in, with a password derived from the name ("pw amy" for
  // amy). The login comes from the default address and so draws on that address's sign-in budget.
  std::string signIn(const std::string& account) {
    EXPECT_FALSE(relay.store->addAccount(account, "pw " + account));
    auto r = call("POST", "/api/account/login", {{"account", account}, {"password", "pw " + account}});
    EXPECT_EQ(r.status, 200) << r.body;
    return json(r).value("session", "");
  }
};

TEST_F(AccountsTest, PairingWithAShareCode) {
  Json first;
  auto ws = relay.connectHost(h, &first);
  // The clock runs on during the call, so the expiry is held between two readings, before + one
  // day and after + one day, and not to one exact value.
  const std::int64_t before = relay.clock.now();
  auto r = call("POST", "/api/phone/pair", {{"code", code("control", 24)}, {"name", "小明"}, {"device", "d1"}});
  ASSERT_EQ(r.status, 200) << r.body;
  Json got = json(r);
  EXPECT_EQ(got["ok"], true);
  EXPECT_EQ(got["hostId"], h.hostId);
  EXPECT_EQ(got["hostName"], "客廳電腦");
  EXPECT_EQ(got["role"], "control");
  EXPECT_EQ(got["token"].get<std::string>().size(), 64u);
  EXPECT_GE(got["exp"].get<std::int64_t>(), before + kDay);
  EXPECT_LE(got["exp"].get<std::int64_t>(), relay.clock.now() + kDay);
  // Connecting already consumed the first "tokens", so this one was caused by the pairing: the
  // host learns of a new phone without asking.
  Json tokens = RelayFixture::readJson(*ws);
  EXPECT_EQ(tokens["list"], Json({got["token"]}));
  EXPECT_EQ(tokens["phones"][0]["name"], "小明");

  // A lifetime of 0 hours gives an expiry of 0, meaning none, and not an expiry at the present
  // moment.
  auto forever = json(call("POST", "/api/phone/pair", {{"code", code("view", 0)}, {"name", "b"}}));
  EXPECT_EQ(forever["exp"], 0);
  EXPECT_EQ(forever["role"], "view");
}

TEST_F(AccountsTest, PairRefusesUsedAndOwnerCodes) {
  // Two refusals follow from the same address, which stays below the five that would block it, so
  // the bind at the end is judged on the code alone.
  std::string share = code("view", 24), owner = code("owner", 0);
  EXPECT_EQ(call("POST", "/api/phone/pair", {{"code", share}}).status, 200);
  auto again = call("POST", "/api/phone/pair", {{"code", share}});
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(json(again)["ok"], false);
  // Refusing an owner code here must not use it up, or the new owner could no longer bind with it.
  EXPECT_EQ(call("POST", "/api/phone/pair", {{"code", owner}}).status, 400);
  // The owner code is still there for the account page.
  std::string session = signIn("amy");
  EXPECT_EQ(call("POST", "/api/account/bind", {{"code", owner}}, session).status, 200);
}

TEST_F(AccountsTest, FiveWrongCodesBlockTheAddressEvenForARightCode) {
  // All five wrong tries still get 400, the fifth included; the block first shows on the sixth
  // request.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(call("POST", "/api/phone/pair", {{"code", "000000"}}).status, 400) << i;
  // This code survives the refusal below and works from another address later, so a blocked
  // request must be turned away before its code is taken.
  std::string right = code("view", 24);
  auto blocked = call("POST", "/api/phone/pair", {{"code", right}});
  EXPECT_EQ(blocked.status, 429);
  EXPECT_EQ(json(blocked)["msg"], "試太多次了，請稍後再試");
  // Signing in from the blocked address still works: wrong codes and wrong passwords are counted
  // apart.
  std::string session = signIn("amy");
  EXPECT_EQ(call("POST", "/api/account/bind", {{"code", code("owner", 0)}}, session).status, 429)
      << "bind shares the limit";
  EXPECT_EQ(call("POST", "/api/phone/pair", {{"code", right}}, "", "10.0.0.2").status, 200)
      << "other addresses go on";
  // Ten minutes frees the address, but it also ends the life of the codes made above, so a fresh
  // one is needed.
  relay.clock.advance(10 * 60 * 1000);
  EXPECT_EQ(call("POST", "/api/phone/pair", {{"code", code("view", 24)}}).status, 200);
}

// The integer division i / 5 runs from 0 to 37 and gives each address five tries in a row; i = 7,
// for example, comes from 10.1.1.1. None reaches a sixth, so every reply in the loop is 400.
TEST_F(AccountsTest, ManyAddressesUseUpOnlyTheirOwnBudgets) {
  // 190 wrong codes from 38 addresses: each of them is blocked, nobody else is.
  for (int i = 0; i < 190; ++i)
    ASSERT_EQ(call("POST", "/api/phone/pair", {{"code", "x"}}, "", "10.1." + std::to_string(i / 5) + ".1").status,
              400)
        << i;
  EXPECT_EQ(call("POST", "/api/phone/pair", {{"code", code("view", 1)}}, "", "10.1.0.1").status, 429);
  // A new address gets through after 190 failures elsewhere, so no total across addresses may be
  // the thing that blocks.
  EXPECT_EQ(call("POST", "/api/phone/pair", {{"code", code("view", 1)}}, "", "10.2.0.1").status, 200);
  std::string session = signIn("amy");
  EXPECT_EQ(call("POST", "/api/account/bind", {{"code", code("owner", 0)}}, session, "10.2.0.2").status, 200);
}

TEST_F(AccountsTest, AnIpv6NetworkCountsAsOneClient) {
  // Addresses ::1 to ::5 share their first four groups, 2001:db8:5:7, which are the 64 bits of the
  // network. One wrong try each adds up to five for that network.
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(call("POST", "/api/phone/pair", {{"code", "x"}}, "", "2001:db8:5:7::" + std::to_string(i + 1)).status,
              400);
  EXPECT_EQ(call("POST", "/api/phone/pair", {{"code", code("view", 1)}}, "", "2001:db8:5:7:ffff::9").status, 429)
      << "another address of the same /64";
  EXPECT_EQ(call("POST", "/api/phone/pair", {{"code", code("view", 1)}}, "", "2001:db8:5:8::1").status, 200)
      << "the next /64";
  EXPECT_EQ(call("POST", "/api/phone/pair", {{"code", code("view", 1)}}, "", "::ffff:10.1.0.1").status, 200)
      << "an IPv4 address mapped into IPv6 counts as that address";
}

TEST_F(AccountsTest, AnAttackOnOneAccountFromManyAddressesLeavesOthersSigningIn) {
  // The accounts are added directly, without signIn, so no earlier login touches the budgets under
  // test.
  ASSERT_FALSE(relay.store->addAccount("amy", "right"));
  ASSERT_FALSE(relay.store->addAccount("ben", "his"));
  // 20 wrong passwords for amy from 20 addresses use up her account's budget, not the relay's.
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(call("POST", "/api/account/login", {{"account", "amy"}, {"password", "guess"}}, "",
                   "10.3." + std::to_string(i) + ".1")
                  .status,
              401);
  // The password is right and the address is new, so only the count kept for the account can cause
  // this refusal.
  EXPECT_EQ(call("POST", "/api/account/login", {{"account", "amy"}, {"password", "right"}}, "", "10.4.0.1").status,
            429);
  EXPECT_EQ(call("POST", "/api/account/login", {{"account", "ben"}, {"password", "his"}}, "", "10.3.0.1").status,
            200)
      << "the attackers' own addresses are not used up by 1 wrong try each";
  EXPECT_EQ(call("POST", "/api/account/login", {{"account", "ben"}, {"password", "his"}}, "", "10.4.0.2").status, 200);
  relay.clock.advance(10 * 60 * 1000);
  EXPECT_EQ(call("POST", "/api/account/login", {{"account", "amy"}, {"password", "right"}}, "", "10.4.0.1").status,
            200);
}

// A faster answer for unknown names would reveal which accounts exist. Both kinds of failure are
// therefore timed and must cost about the same.
TEST_F(AccountsTest, AWrongPasswordAndAnUnknownAccountTakeTheSameTime) {
  ASSERT_FALSE(relay.store->addAccount("amy", "right"));
  // Each try uses its own address: bases 0 and 20 for amy, 10 and 30 for the unknown names, five
  // addresses from each. Amy collects ten wrong tries in all, below the 20 that block an account,
  // so no 429 gets timed in place of a password check.
  auto median = [&](const std::string& account, int base) {
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
      // Real time, not the relay's clock, since the work done is what is being measured.
      auto start = std::chrono::steady_clock::now();
      auto r = call("POST", "/api/account/login", {{"account", account}, {"password", "guess"}}, "",
                    "10.5." + std::to_string(base + i) + ".1");
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      EXPECT_EQ(r.status, 401);
    }
    std::sort(ms.begin(), ms.end());
    // The middle of five sorted values, so one or two slow outliers do not move the result.
    return ms[2];
  };
  // Alternated, so that a change of the machine's load falls on both alike.
  double known = 0, unknown = 0;
  for (int round = 0; round < 2; ++round) {
    known += median("amy", round * 20);
    unknown += median("nobody-" + std::to_string(round), round * 20 + 10);
  }
  // The bounds mirror each other, 0.8 being 1 / 1.25. If the known account took 200 ms over both
  // rounds, the unknown ones must fall between 160 and 250 ms.
  EXPECT_GT(unknown, known * 0.8) << "known " << known << " ms, unknown " << unknown << " ms";
  EXPECT_LT(unknown, known * 1.25) << "known " << known << " ms, unknown " << unknown << " ms";
}

TEST_F(AccountsTest, SignInIsLimitedLikewiseAndSessionsLastThirtyDays) {
  ASSERT_FALSE(relay.store->addAccount("amy", "right"));
  // All from one address, so its limit of five is reached long before the account's limit of 20.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(call("POST", "/api/account/login", {{"account", "amy"}, {"password", "wrong"}}).status, 401);
  EXPECT_EQ(call("POST", "/api/account/login", {{"account", "amy"}, {"password", "right"}}).status, 429);
  relay.clock.advance(10 * 60 * 1000);
  auto ok = call("POST", "/api/account/login", {{"account", "amy"}, {"password", "right"}});
  ASSERT_EQ(ok.status, 200);
  std::string session = json(ok)["session"];
  EXPECT_EQ(call("GET", "/api/account/hosts", {}, session).status, 200);
  // One millisecond past the thirty days, counted from a moment after the login, so the session is
  // certainly over.
  relay.clock.advance(30 * kDay + 1);
  EXPECT_EQ(call("GET", "/api/account/hosts", {}, session).status, 401);
}

TEST_F(AccountsTest, BindMakesTheAccountOwnerAndDropsTheFormerOwnersPhones) {
  auto ws = relay.connectHost(h);
  std::string amy = signIn("amy"), ben = signIn("ben");
  EXPECT_EQ(call("POST", "/api/account/bind", {{"code", code("owner", 0)}}).status, 401) << "no session";
  ASSERT_EQ(call("POST", "/api/account/bind", {{"code", code("owner", 0)}}, amy).status, 200);
  EXPECT_EQ(RelayFixture::readJson(*ws)["owner"], "amy");

  auto phone = json(call("POST", "/api/account/phone", {{"hostId", h.hostId}, {"name", "amy"}, {"device", "p1"}}, amy));
  ASSERT_EQ(phone["role"], "owner");
  EXPECT_EQ(phone["exp"], 0);
  EXPECT_EQ(RelayFixture::readJson(*ws)["list"], Json({phone["token"]}));
  // Asking again returns the same token and must send the host nothing: a further "tokens" here
  // would shift every read below by one.
  auto same = json(call("POST", "/api/account/phone", {{"hostId", h.hostId}, {"name", "amy"}, {"device", "p1"}}, amy));
  EXPECT_EQ(same["token"], phone["token"]) << "same account, host and device";
  auto friendPhone = json(call("POST", "/api/phone/pair", {{"code", code("control", 0)}}));
  // Takes the message about the friend's phone off the queue, so that the next read sees the one
  // from ben's bind.
  RelayFixture::readJson(*ws);
  EXPECT_EQ(call("POST", "/api/account/phone", {{"hostId", h.hostId}, {"device", "p2"}}, ben).status, 403);

  // A new owner replaces the former one. Phones that amy's account obtained go with her, while the
  // friend's, paired by a share code, stays.
  ASSERT_EQ(call("POST", "/api/account/bind", {{"code", code("owner", 0)}}, ben).status, 200);
  Json tokens = RelayFixture::readJson(*ws);
  EXPECT_EQ(tokens["owner"], "ben");
  EXPECT_EQ(tokens["list"], Json({friendPhone["token"]}));
  EXPECT_EQ(call("GET", "/api/phone/host?k=" + phone["token"].get<std::string>(), {}).status, 401);
}

TEST_F(AccountsTest, HostsOfAnAccountWithTheirState) {
  std::string amy = signIn("amy");
  ASSERT_EQ(call("POST", "/api/account/bind", {{"code", code("owner", 0)}}, amy).status, 200);
  auto offline = json(call("GET", "/api/account/hosts", {}, amy));
  ASSERT_EQ(offline["hosts"].size(), 1u);
  EXPECT_EQ(offline["hosts"][0], Json({{"hostId", h.hostId}, {"name", "客廳電腦"}, {"online", false}, {"quickUrl", ""}}));
  auto ws = relay.connectHost(h);
  ASSERT_FALSE(ws->sendText(R"({"t":"url","url":"https://a-b.trycloudflare.com"})"));
  ASSERT_FALSE(ws->sendText(R"({"t":"paircode","role":"view","hours":1,"transfer":false})"));
  RelayFixture::readJson(*ws);  // the url was handled before this answer
  auto online = json(call("GET", "/api/account/hosts", {}, amy));
  EXPECT_EQ(online["hosts"][0]["online"], true);
  EXPECT_EQ(online["hosts"][0]["quickUrl"], "https://a-b.trycloudflare.com");
  // An account without hosts gets an empty array, not a null or a missing field.
  EXPECT_EQ(json(call("GET", "/api/account/hosts", {}, signIn("ben")))["hosts"], Json::array());
}

TEST_F(AccountsTest, PhoneHostByHeaderOrQueryUntilExpiry) {
  auto paired = json(call("POST", "/api/phone/pair", {{"code", code("view", 1)}}));
  std::string token = paired["token"];
  auto byHeader = call("GET", "/api/phone/host", {}, token);
  ASSERT_EQ(byHeader.status, 200);
  Json got = json(byHeader);
  EXPECT_EQ(got["hostId"], h.hostId);
  EXPECT_EQ(got["role"], "view");
  EXPECT_EQ(got["exp"], paired["exp"]);
  EXPECT_EQ(got["online"], false);
  // The same token is accepted as a bearer header or as the k parameter.
  EXPECT_EQ(call("GET", "/api/phone/host?k=" + token, {}).status, 200);
  EXPECT_EQ(call("GET", "/api/phone/host?k=nope", {}).status, 401);

  // The clock runs on between the calls, so the edge is approached from a second either side.
  relay.clock.advance(paired["exp"].get<std::int64_t>() - relay.clock.now() - 1000);
  EXPECT_EQ(call("GET", "/api/phone/host", {}, token).status, 200);
  // From about a second before the expiry to about a second after it. The call above has to finish
  // within that first second of running time.
  relay.clock.advance(2000);
  auto expired = call("GET", "/api/phone/host", {}, token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(json(expired)["msg"], "這台電腦已被移除，請用同一個 Google 帳號重新登入");
}

// "/web/#bind=CODE" is where the tray sends a new owner: the web client, which signs in and binds.
TEST_F(AccountsTest, WebPageIsTheClientsIndex) {
  auto page = call("GET", "/web/", {});
  const auto* index = host::webapp::webFile("index.html");
  // Must stop the test here, because the lines below read through the pointer.
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, index->bytes);
  EXPECT_EQ(page.header("Content-Type").value_or(""), "text/html; charset=utf-8");
  EXPECT_EQ(page.header("ETag").value_or(""), index->etag);
  EXPECT_EQ(page.header("Cache-Control").value_or(""), "no-cache");
  // The semicolon is part of the match: a policy that listed another script source after 'self'
  // would fail.
  EXPECT_NE(page.header("Content-Security-Policy").value_or("").find("script-src 'self';"), std::string::npos);
  EXPECT_EQ(page.header("X-Frame-Options").value_or(""), "DENY");
}

}  // namespace
}  // namespace relay::test
