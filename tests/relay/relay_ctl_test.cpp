/*
 * Runs relayCtl against the fake relay and checks the control session from the dial to the dropped
 * socket: the URL message and pings it sends, how received messages change tokens, phones, owner
 * and pair code, and which "open" messages start a tunnel. The fixture keeps relayCtl on a thread
 * of its own and records the tunnels through a runner that opens none. The session handles
 * messages in order, so a test sends a second message with a visible effect to learn that the
 * first is done. Relay state is global, and tokens, phones and the quick URL are read under
 * phoneMu.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "base/json.h"
#include "base/signal.h"
#include "base/strings.h"
#include "relay/relay_ctl.h"
#include "relay/relay_fixture.h"

namespace host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The tunnels the control session asked for.
struct TunnelLog {
  std::mutex mu;
  std::vector<std::pair<relayConf, tunnelOpen>> opened;
  // The returned function keeps a pointer to this object and runs on the tunnels' own tasks, so
  // the log must outlive them and take its lock for each entry.
  tunnelRunner runner() {
    return [this](const relayConf& conf, const tunnelOpen& open) {
      std::lock_guard lock(mu);
      opened.emplace_back(conf, open);
    };
  }
  size_t size() {
    std::lock_guard lock(mu);
    return opened.size();
  }
};

// relayCtl on a thread of its own for one test.
class ControlTest : public test::RelayTest {
 protected:
  // Long enough that pings stay out of the way in tests about other messages; the ping test sets
  // its own period before it starts.
  ControlTest() { relayTimes().keepAlive = 10s; }
  // Dropping the socket makes relayCtl return, without which the join would wait forever. Both
  // happen here because the thread uses members that are destroyed right after this body.
  ~ControlTest() override {
    relay.dropControl();
    if (thread_.joinable()) thread_.join();
  }

  // A conf without a relay means the fake relay with the IDs "h1" and "s1".
  void start(relayConf conf = {}) {
    if (conf.Relay.empty()) conf = {relay.url(), "h1", "s1"};
    thread_ = std::thread([this, conf] {
      relayCtl(conf, tunnels.runner());
      // Set after relayCtl has returned, so waiting for it means waiting for the end of the
      // session.
      returned.set();
    });
  }
  // Starts the session and waits until the fake relay holds it.
  void open() {
    start();
    ASSERT_TRUE(relay.waitControlSessions(1, 10s));
  }
  // Sends a message and waits until the host handled it (a ping round trip is not available, so wait for
  // a later effect: an "open" that the runner sees).
  void sendAndSettle(const std::string& text) {
    // Counted before anything is sent, or a fast tunnel could be missed. If the message itself
    // opens a tunnel, that one may satisfy the wait before the settling one has run; a test that
    // needs both must wait for the full count.
    size_t before = tunnels.size();
    ASSERT_FALSE(relay.sendControl(text));
    ASSERT_FALSE(relay.sendControl(R"({"t":"open","sid":"settle","path":"/settle"})"));
    for (int i = 0; i < 1000 && tunnels.size() == before; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_GT(tunnels.size(), before);
  }

  TunnelLog tunnels;
  Signal returned;

 private:
  std::thread thread_;
};

TEST_F(ControlTest, DialsWithTheRegistrationUnescapedAndAnnouncesTheQuickUrlThenPings) {
  const auto period = 300ms;
  relayTimes().keepAlive = period;
  {
    // Set before the dial, because the session announces the URL it finds as its first message.
    std::lock_guard lock(phoneMu);
    quickURL = "https://abc.trycloudflare.com";
  }
  start({relay.url(), "h/1", "s+1%41"});
  // One URL message and three pings.
  ASSERT_TRUE(relay.waitControlMessages(4, 10s));
  EXPECT_TRUE(log.has("已連上中繼"));
  EXPECT_TRUE(relayStatusNow().online);
  auto dials = relay.controlDials();
  ASSERT_EQ(dials.size(), 1u);
  // The slash, plus and percent signs must reach the relay as they are; escaping would turn "%41"
  // into "%2541", for example.
  EXPECT_EQ(dials[0].query, "hostId=h/1&secret=s+1%41");
  auto got = relay.controlMessages();
  EXPECT_EQ(got[0].data, R"({"t":"url","url":"https://abc.trycloudflare.com"})");
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(got[i].data, R"({"t":"ping"})");
    EXPECT_FALSE(got[i].binary);
    // Ping i leaves i periods after the socket opened at the earliest (the dial came before that); a period
    // skipped or doubled would put it a whole period later.
    auto since = got[i].at - dials[0].at;
    // With a period of 300 ms, ping 2 must come between 600 and 900 ms after the dial.
    EXPECT_GE(since, i * period);
    EXPECT_LT(since, i * period + period);
  }
  relay.dropControl();
  ASSERT_TRUE(returned.waitFor(10s));
  EXPECT_TRUE(log.has("中繼斷線"));
  EXPECT_FALSE(relayStatusNow().online);
  EXPECT_FALSE(relayUnbindOwner());
}

TEST_F(ControlTest, CannotConnectLogsWithoutTheQuery) {
  relay.refuseControl(-1);
  // Three ways to fail: a relay that refuses the socket, an address that cannot be reached, and a
  // scheme that cannot be dialled. relayCtl returns by itself in each, so no thread is needed.
  relayCtl({relay.url(), "hid", "topsecret"}, tunnels.runner());
  relayCtl({"http://127.0.0.1:1", "hid", "topsecret"}, tunnels.runner());
  relayCtl({"nonsense://x", "hid", "topsecret"}, tunnels.runner());
  auto lines = log.lines();
  int failures = 0;
  for (auto& l : lines) failures += startsWith(l, "連不上中繼： ");
  EXPECT_EQ(failures, 3) << log.text();
  // The query carries the host ID and the secret, so neither may show up in an error text.
  EXPECT_EQ(log.text().find("topsecret"), std::string::npos) << log.text();
  EXPECT_EQ(log.text().find("hid"), std::string::npos) << log.text();
  EXPECT_FALSE(log.has("已連上中繼"));
}

TEST_F(ControlTest, MessagesChangeTheRelayState) {
  open();
  struct Step {
    const char* name;
    std::string message;
    std::function<void()> check;
  };
  // Returns a copy, so that the checks compare it after the lock has been released.
  auto tokens = [] {
    std::lock_guard lock(phoneMu);
    return std::vector<std::string>(tokenSet.begin(), tokenSet.end());
  };
  auto phones = [] {
    std::lock_guard lock(phoneMu);
    return phoneList;
  };
  // The steps share one session and build on each other, so their order matters. The fourth sets
  // "k3", and the later ones prove that a message was ignored by finding "k3" still there. In the
  // same way the fractional ttl is shown to be ignored by the pair code of the step before it.
  Step steps[] = {
      {"tokens with phones and an owner",
       R"({"t":"tokens","list":["k1","k2"],"phones":[{"k":"k1","name":"Ann","added":5,"role":"view","exp":9}],"owner":"a@x"})",
       [&] {
         EXPECT_EQ(tokens(), (std::vector<std::string>{"k1", "k2"}));
         ASSERT_EQ(phones().size(), 1u);
         EXPECT_EQ(phones()[0].Name, "Ann");
         EXPECT_EQ(phones()[0].Exp, 9);
         EXPECT_TRUE(viewOnly("k1"));
         EXPECT_EQ(relayOwnerText(), "帳號：a@x");
         EXPECT_EQ(log.count("帳號：a@x"), 1);
       }},
      {"the same owner again logs nothing; no phones empties the list",
       R"({"t":"tokens","list":["k1"],"owner":"a@x"})",
       [&] {
         EXPECT_EQ(log.count("帳號：a@x"), 1);
         EXPECT_TRUE(phones().empty());
         EXPECT_EQ(tokens(), std::vector<std::string>{"k1"});
         EXPECT_EQ(phoneName("k1"), "?");
       }},
      {"tokens without owner leaves the owner", R"({"t":"tokens","list":[],"owner":null})",
       [&] {
         EXPECT_TRUE(tokens().empty());
         EXPECT_TRUE(relayHasOwner());
       }},
      {"an empty owner logs the signed-out text", R"({"T":"tokens","List":["k3"],"OWNER":""})",
       [&] {
         EXPECT_TRUE(log.has("帳號：（未登入）"));
         EXPECT_EQ(relayOwnerText(), "還沒登入帳號（手機看不到這台）");
         EXPECT_EQ(tokens(), std::vector<std::string>{"k3"});
       }},
      {"wrong member types are ignored whole", R"({"t":"tokens","list":["k4"],"phones":[{"k":"k4","added":"5"}]})",
       [&] { EXPECT_EQ(tokens(), std::vector<std::string>{"k3"}); }},
      {"a list with a non-text token is ignored whole", R"({"t":"tokens","list":["k5",5]})",
       [&] { EXPECT_EQ(tokens(), std::vector<std::string>{"k3"}); }},
      {"undecodable text is skipped", "{\"t\":\"tokens\",", [&] { EXPECT_EQ(tokens(), std::vector<std::string>{"k3"}); }},
      {"a pair code, logged masked", R"({"t":"paircode","code":"123456","ttl":300})",
       [&] {
         EXPECT_EQ(relayStatusNow().pairCode, "123456");
         EXPECT_EQ(relayLiveCode(), "123456");
         EXPECT_TRUE(log.has("配對碼：******（300 秒內有效）")) << log.text();
         EXPECT_EQ(log.text().find("123456"), std::string::npos);
       }},
      {"ttl 0 is already expired but kept", R"({"t":"paircode","code":"9876","ttl":0})",
       [&] {
         EXPECT_EQ(relayStatusNow().pairCode, "9876");
         EXPECT_EQ(relayLiveCode(), "");
       }},
      {"a huge ttl is a long-lived code, not an overflow", R"({"t":"paircode","code":"七七","ttl":9223372036854775807})",
       [&] {
         EXPECT_EQ(relayLiveCode(), "七七");
         EXPECT_TRUE(log.has("配對碼：**（9223372036854775807 秒內有效）"));
       }},
      {"a fractional ttl is ignored", R"({"t":"paircode","code":"555","ttl":2.5})",
       [&] { EXPECT_EQ(relayStatusNow().pairCode, "七七"); }},
      {"unknown types are ignored", R"({"t":"hello","list":["zz"]})",
       [&] { EXPECT_EQ(tokens(), std::vector<std::string>{"k3"}); }},
  };
  for (auto& s : steps) {
    SCOPED_TRACE(s.name);
    sendAndSettle(s.message);
    s.check();
  }
  // None of the malformed messages may have ended the session.
  EXPECT_FALSE(returned.isSet());
}

TEST_F(ControlTest, OpenRunsTheTunnelOnlyForAPathFromTheRoot) {
  open();
  // "a1", "a2" and "a6" must run. "a3" and "a4" have no path that begins with a slash, and the
  // "http" of "a5" is text where an object belongs. A null "http", as in "a6", counts as absent
  // and gives a tunnel that is not HTTP.
  sendAndSettle(R"({"t":"open","sid":"a1","path":"/api/list?k=x","http":{"method":"POST","ctype":"text/plain"}})");
  sendAndSettle(R"({"t":"open","sid":"a2","path":"/ws?i=3&k=y"})");
  sendAndSettle(R"({"t":"open","sid":"a3","path":"api/list"})");
  sendAndSettle(R"({"t":"open","sid":"a4","path":""})");
  sendAndSettle(R"({"t":"open","sid":"a5","path":"/x","http":"GET"})");
  sendAndSettle(R"({"t":"open","sid":"a6","path":"/y","http":null})");
  // Each tunnel runs on a task of its own, so they may be recorded in any order: wait for the three that
  // must run and the six settling ones, then a moment for any that must not.
  for (int i = 0; i < 1000 && tunnels.size() < 9; ++i) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(100ms);
  std::vector<tunnelOpen> real;
  relayConf conf;
  {
    std::lock_guard lock(tunnels.mu);
    for (auto& [c, o] : tunnels.opened)
      if (o.sid != "settle") real.push_back(o), conf = c;
  }
  // Sorted by sid because the order of recording is left to chance.
  std::sort(real.begin(), real.end(), [](const tunnelOpen& a, const tunnelOpen& b) { return a.sid < b.sid; });
  ASSERT_EQ(real.size(), 3u);
  EXPECT_EQ(conf.HostID, "h1");
  EXPECT_EQ(conf.Secret, "s1");
  EXPECT_EQ(conf.Relay, relay.url());
  EXPECT_EQ(real[0].sid, "a1");
  EXPECT_EQ(real[0].path, "/api/list?k=x");
  EXPECT_TRUE(real[0].isHTTP);
  EXPECT_EQ(real[0].method, "POST");
  EXPECT_EQ(real[0].ctype, "text/plain");
  EXPECT_EQ(real[1].sid, "a2");
  EXPECT_FALSE(real[1].isHTTP);
  EXPECT_EQ(real[2].sid, "a6");
  EXPECT_FALSE(real[2].isHTTP);
}

TEST_F(ControlTest, ABlockedTunnelDoesNotHoldUpTheControlSocket) {
  Signal release;
  std::atomic<int> ran{0};
  relayConf conf{relay.url(), "h1", "s1"};
  std::thread t([&] {
    relayCtl(conf, [&](const relayConf&, const tunnelOpen&) {
      ++ran;
      // Holds each tunnel until the test releases it. The limit lets the tasks end even if the
      // test fails before that.
      release.waitFor(10s);
    });
    returned.set();
  });
  ASSERT_TRUE(relay.waitControlSessions(1, 10s));
  ASSERT_FALSE(relay.sendControl(R"({"t":"open","sid":"1","path":"/a"})"));
  ASSERT_FALSE(relay.sendControl(R"({"t":"open","sid":"2","path":"/b"})"));
  // Both tunnels can be counted only if the second started while the first was blocked. This wait
  // lasts about 5 seconds, less than the 10 a blocked tunnel holds, so the first cannot simply
  // time out and make way.
  for (int i = 0; i < 1000 && ran < 2; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(ran, 2);
  release.set();
  relay.dropControl();
  t.join();
}

TEST_F(ControlTest, AMessageOverOneMebibyteDropsTheSocket) {
  open();
  // The text around the token takes 26 characters, 23 before and 3 after it, so the message is
  // exactly 1048576 bytes, the largest that must be accepted. The space added further down makes
  // it one byte too long while leaving it valid JSON, so size is the sole reason for the drop.
  std::string fits = R"({"t":"tokens","list":[")" + std::string(1048576 - 26, 'k') + R"("]})";
  ASSERT_EQ(fits.size(), 1048576u);
  sendAndSettle(fits);
  {
    std::lock_guard lock(phoneMu);
    EXPECT_EQ(tokenSet.size(), 1u);
  }
  // The host may close while the message is still on its way, so the send's outcome tells nothing.
  relay.sendControl(fits + " ", true);
  ASSERT_TRUE(returned.waitFor(10s));
  EXPECT_TRUE(log.has("中繼斷線"));
  EXPECT_FALSE(relayStatusNow().online);
}

TEST_F(ControlTest, MaskedSecretHasOneStarPerCharacter) {
  EXPECT_EQ(maskedSecret(""), "");
  EXPECT_EQ(maskedSecret("123456"), "******");
  // Counts characters, not bytes: the first one takes three bytes in UTF-8 but gets a single star.
  EXPECT_EQ(maskedSecret("碼1"), "**");
}

}  // namespace
}  // namespace host
