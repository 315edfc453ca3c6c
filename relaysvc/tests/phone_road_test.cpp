/*
 * Drives phone requests through a running relay to a host played by the test, and then checks the
 * link bookkeeping by itself. A phone trades a pair code for a token and calls /h/ plus the host
 * id. The relay announces the request as an "open" with a sid on the host's control socket, and
 * the host dials a tunnel with that sid. Replies and WebSocket messages then flow through that
 * tunnel until one side ends or the phone's access is cut.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/file_system.h"
#include "echo_tunnel.h"
#include "relay_fixture.h"
#include "support/raw_http.h"

namespace relay::test {
namespace {

using host::Json;

// Plays the host: answers each "open" with a tunnel. Plain requests get their path, query and body echoed
// back in a body of two pieces; WebSocket requests get every message echoed back.
struct FakeHost {
  // Held by reference, so the fixture must outlive the fake host; the tests declare it earlier for
  // that reason.
  RelayFixture& relay;
  Store::NewHost id;
  host::net::WebSocketPtr ctl;
  std::thread thread;
  // Guards opens, which the test's thread reads while run() appends to it.
  std::mutex mu;
  std::vector<Json> opens;
  std::vector<std::thread> tunnels;
  std::atomic<bool> answer{true};
  std::atomic<bool> dropAfterHead{false};  // loses the tunnel after the head and the first piece

  // The thread is started in the body, once the later members exist and ctl is set, because run()
  // uses them at once.
  FakeHost(RelayFixture& r, Store::NewHost h) : relay(r), id(std::move(h)) {
    ctl = relay.connectHost(id);
    thread = std::thread([this] { run(); });
  }
  // Closing the control socket makes the blocked read in run() fail, which ends its loop. That
  // thread is joined before the tunnels are walked, since it is the one that adds to them. The
  // tunnels must then be joined too, as destroying a joinable std::thread terminates the program.
  ~FakeHost() {
    ctl->closeNow();
    thread.join();
    for (auto& t : tunnels) t.join();
  }
  // Returns a copy made under the lock, or a null value before the first "open".
  Json lastOpen() {
    std::lock_guard lock(mu);
    return opens.empty() ? Json() : opens.back();
  }

  void run() {
    while (true) {
      auto m = ctl->read();
      if (!m.ok()) return;
      Json msg = host::jsonRead(m.value.data).value;
      if (msg.value("t", "") != "open") continue;
      std::lock_guard lock(mu);
      // Recorded before the tunnel starts, so a phone that has its answer can rely on lastOpen()
      // holding its request.
      opens.push_back(msg);
      // The message is captured by copy because the thread outlives this turn of the loop. With
      // answer false the "open" is recorded but no tunnel comes.
      if (answer) tunnels.emplace_back([this, msg] { serve(msg); });
    }
  }

  // The sid from the "open" ties this tunnel to the waiting request. Status 201 and text/x-echo
  // are unusual on purpose of the checks: a phone that sees them got the tunnel's head, not a
  // default of the relay.
  void serve(const Json& open) {
    auto ws = host::net::dialWebSocket(relay.server->wsUrl("//host/tunnel?hostId=" + id.hostId + "&secret=" +
                                                           id.secret + "&sid=" + open["sid"].get<std::string>()));
    if (ws.ok()) serveEchoTunnel(*ws.value, open, 201, "text/x-echo", dropAfterHead);
  }
};

struct RoadTest : ::testing::Test {
  // Must stay ahead of h, whose initialiser registers a host with this relay; members are built in
  // declaration order.
  RelayFixture relay;
  Store::NewHost h = relay.registerHost();

  // The code is put straight into the store, valid for 600000 ms, and then redeemed over HTTP as a
  // phone would. The 0 after the role sets no expiry on the phone; the expiry test passes 1 there
  // to get one hour.
  std::string pair(const std::string& role) {
    auto code = relay.store->newPairCode({"", h.hostId, role, 0, false}, relay.clock.now(), 600000).value;
    return host::jsonRead(relay.post("/api/phone/pair", host::jsonWrite({{"code", code}})).body).value["token"];
  }
  host::net::HttpReply request(const std::string& method, const std::string& target, const std::string& body = "") {
    host::net::HttpCall call;
    call.method = method;
    call.url = relay.server->url(target);
    call.body = body;
    // Longer than the relay's 15 second wait for a tunnel, so a 504 arrives before this client
    // gives up.
    call.timeout = std::chrono::seconds(30);
    return host::net::httpDo(call).value;
  }
};

// No host is connected here. The last row has a valid token and an allowed path and gets 503,
// which shows that the rows above were refused by earlier checks. The third row uses a genuine
// token on another host and gets the same answer as a bogus one.
TEST_F(RoadTest, ChecksInOrderBeforeAnythingReachesTheHost) {
  std::string view = pair("view"), control = pair("control");
  auto other = relay.registerHost();
  const std::string removed = R"({"ok":false,"msg":"這台電腦已被移除，請用同一個 Google 帳號重新登入"})";
  struct Case {
    std::string target;
    int status;
    std::string body;
  } cases[] = {
      {"/h/" + h.hostId + "/api/list", 401, removed},
      {"/h/" + h.hostId + "/api/list?k=bogus", 401, removed},
      {"/h/" + other.hostId + "/api/list?k=" + control, 401, removed},
      {"/h/" + h.hostId + "/local/manage?k=" + control, 403, "forbidden\n"},
      {"/h/" + h.hostId + "/api/power?k=" + view, 403, R"({"ok":false,"msg":"朋友分享（只能看）不能做這個"})"},
      {"/h/" + h.hostId + "/api/reboot?k=" + control, 403, R"({"ok":false,"msg":"只有電腦主人可以重新開機"})"},
      {"/h/" + h.hostId + "/api/list?k=" + control, 503, ""},
  };
  for (const auto& c : cases) {
    auto got = request("GET", c.target);
    EXPECT_EQ(got.status, c.status) << c.target;
    // An empty body in the table means that the text is not compared.
    if (!c.body.empty()) {
      EXPECT_EQ(got.body, c.body) << c.target;
    }
  }
}

TEST_F(RoadTest, PlainRequestsCarryTheAdmittedTokenAndTheBody) {
  std::string view = pair("view"), control = pair("control");
  FakeHost fake(relay, h);
  std::string body(600000, 'b');  // three pieces on the way in
  auto got = request("POST", "//h/" + h.hostId + "/api/thing?k=" + control + "&i=3&k=x", body);
  EXPECT_EQ(got.status, 201);
  EXPECT_EQ(got.header("Content-Type").value_or(""), "text/x-echo");
  // The query k=control&i=3&k=x arrives as i=3&k=control: the first k was admitted, both were
  // removed and the admitted one was added at the end.
  EXPECT_EQ(got.body, "POST /api/thing?i=3&k=" + control + "\n" + body);
  EXPECT_EQ(fake.lastOpen()["http"]["method"], "POST");

  // A viewer that adds the control phone's token behind its own is still the viewer to the host.
  auto viewed = request("GET", "/h/" + h.hostId + "/api/list?k=" + view + "&k=" + control);
  EXPECT_EQ(viewed.body, "GET /api/list?k=" + view + "\n");
}

TEST_F(RoadTest, ATunnelLostAfterTheHeadCutsThePhonesReplyOff) {
  std::string control = pair("control");
  FakeHost fake(relay, h);
  // Set before the request goes out, because the serving thread reads it when the tunnel opens.
  fake.dropAfterHead = true;
  const std::string target = "/h/" + h.hostId + "/api/thing?k=" + control;
  // Read as raw bytes because an HTTP client would hide the chunk framing that this test is about.
  std::string raw = host::test::rawHttp(relay.server->port(), "GET " + target + " HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(raw.rfind("HTTP/1.1 201", 0), 0u) << raw;
  EXPECT_NE(raw.find("GET /api/thing?k=" + control + "\n"), std::string::npos) << raw;
  // A chunk of size 0 marks the end of a chunked body. Sending it after a lost tunnel would make a
  // partial reply look complete.
  EXPECT_EQ(raw.find("\r\n0\r\n\r\n"), std::string::npos) << "the reply ended as if whole: " << raw;

  host::net::HttpCall call;
  call.url = relay.server->url(target);
  call.timeout = std::chrono::seconds(30);
  // The same request through a real client must come back as a failure, not as a short body.
  auto r = host::net::httpDo(call);
  EXPECT_FALSE(r.ok()) << "a cut-off reply read as whole: " << r.value.body;
}

TEST_F(RoadTest, WebSocketsAreRelayedAndCutOffOnUnpair) {
  std::string control = pair("control");
  FakeHost fake(relay, h);
  auto phone = host::net::dialWebSocket(relay.server->wsUrl("/h/" + h.hostId + "/ws?i=0&k=" + control));
  ASSERT_TRUE(phone.ok()) << phone.err.text();
  // An "open" for a WebSocket has no "http" part, unlike the one for a plain request.
  EXPECT_FALSE(fake.lastOpen().contains("http"));
  EXPECT_EQ(fake.lastOpen()["path"], "/ws?i=0&k=" + control);
  ASSERT_FALSE(phone.value->sendText("hello"));
  auto echo = phone.value->read();
  ASSERT_TRUE(echo.ok());
  EXPECT_EQ(echo.value.data, "hello");
  EXPECT_FALSE(echo.value.binary);
  // One MiB of binary after a short text shows that size and frame type both survive the two hops.
  ASSERT_FALSE(phone.value->sendBinary(std::string(1 << 20, 'v')));
  echo = phone.value->read();
  ASSERT_TRUE(echo.ok());
  EXPECT_EQ(echo.value.data.size(), 1u << 20);
  EXPECT_TRUE(echo.value.binary);

  // Here the host itself withdraws the phone. The open socket must end within a second, and the
  // token must then get 401 although the host is still connected.
  ASSERT_FALSE(fake.ctl->sendText(host::jsonWrite({{"t", "unpair"}, {"k", control}})));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(phone.value->read().ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(request("GET", "/h/" + h.hostId + "/api/list?k=" + control).status, 401);
}

// Linux lists one entry per thread of the process in this directory. The relay runs inside the
// test process, so its threads are counted too.
size_t threadCount() { return host::platform::listDir("/proc/self/task").value.size(); }

TEST(Road, OpenWebSocketsHoldNoThreadOfTheRelaysButStillCountAgainstTheirClient) {
  Settings settings;
  // Room for the control socket and eleven phones. The tunnels dialled by the fake host take no
  // slot, or 1 + 10 + 10 would already be over the limit.
  settings.maxPerClient = 12;
  RelayFixture relay(settings);
  auto h = relay.registerHost();
  auto code = relay.store->newPairCode({"", h.hostId, "control", 0, false}, relay.clock.now(), 600000).value;
  std::string token = host::jsonRead(relay.post("/api/phone/pair", host::jsonWrite({{"code", code}})).body)
                          .value["token"];
  FakeHost fake(relay, h);  // its control socket is one of the 12
  // Taken after the fake host is connected, so its control connection is not counted as growth.
  const size_t before = threadCount();
  std::vector<host::net::WebSocketPtr> phones;
  for (int i = 0; i < 10; ++i) {
    auto phone = host::net::dialWebSocket(relay.server->wsUrl("/h/" + h.hostId + "/ws?k=" + token));
    ASSERT_TRUE(phone.ok()) << i << " " << phone.err.text();
    ASSERT_FALSE(phone.value->sendText("ping " + std::to_string(i)));
    // Waiting for the echo proves that the tunnel is up before the next phone dials.
    ASSERT_EQ(phone.value->read().value.data, "ping " + std::to_string(i));
    phones.push_back(std::move(phone.value));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the requests' threads have ended
  // The test's own threads per road: each dialled connection (the phone, the fake host's tunnel) runs an I/O
  // thread and Asio's resolver thread, and the fake host echoes on a thread: 5. The relay adds none that stays
  // (a road that held its request's thread and a pump thread added 2 more).
  EXPECT_LE(threadCount(), before + 5 * phones.size() + 4) << "before " << before;
  // The client's twelfth is the eleventh phone; the twelfth is refused while the others are open.
  auto eleventh = host::net::dialWebSocket(relay.server->wsUrl("/h/" + h.hostId + "/ws?k=" + token));
  ASSERT_TRUE(eleventh.ok());
  EXPECT_FALSE(host::net::dialWebSocket(relay.server->wsUrl("/h/" + h.hostId + "/ws?k=" + token)).ok());
  // Slots are returned some time after the sockets close, so the dial below is repeated for up to
  // five seconds.
  phones.clear();
  eleventh.value.reset();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Starts out as a failure so that the loop dials at least once.
  host::Result<host::net::WebSocketPtr> again = host::fail<host::net::WebSocketPtr>(host::Error("not yet"));
  while (!again.ok() && std::chrono::steady_clock::now() < deadline) {
    again = host::net::dialWebSocket(relay.server->wsUrl("/h/" + h.hostId + "/ws?k=" + token));
    if (!again.ok()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(again.ok()) << "the slots come back as the roads end";
}

TEST_F(RoadTest, ExpiryCutsOffLikeRemovalAndTellsTheHost) {
  auto code = relay.store->newPairCode({"", h.hostId, "view", 1, false}, relay.clock.now(), 600000).value;
  std::string viewer = host::jsonRead(relay.post("/api/phone/pair", host::jsonWrite({{"code", code}})).body).value["token"];
  std::string keeper = pair("control");
  // A host of our own here, to read its "tokens".
  auto ctl = relay.connectHost(h);
  // Answers on the control socket beside the test, since the phone's dial needs a tunnel. It stops
  // when "tokens" lists the keeper alone, or when the socket ends; other "tokens" messages are
  // skipped, and the rest are taken as an "open".
  std::thread tunnels([&] {
    while (true) {
      Json msg = RelayFixture::readJson(*ctl);
      if (msg.is_null()) return;
      if (msg["t"] == "tokens") {
        if (msg["list"] == Json({keeper})) return;
        continue;
      }
      auto ws = host::net::dialWebSocket(relay.server->wsUrl("/host/tunnel?hostId=" + h.hostId + "&secret=" +
                                                             h.secret + "&sid=" + msg["sid"].get<std::string>()));
      // The blocked read keeps the tunnel open after this turn of the loop. Dropping the socket
      // here would end the phone's connection before its expiry could.
      std::thread([ws = std::shared_ptr<host::net::WebSocket>(std::move(ws.value))] { ws->read(); }).detach();
    }
  });
  auto phone = host::net::dialWebSocket(relay.server->wsUrl("/h/" + h.hostId + "/ws?k=" + viewer));
  ASSERT_TRUE(phone.ok());
  // Moves the relay's clock 1 ms past the one hour of the pair code. The limit below is measured
  // in real time, so the cut must come without a new request.
  relay.clock.advance(3600 * 1000 + 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(phone.value->read().ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  tunnels.join();  // ends on the "tokens" without the expired phone
  EXPECT_EQ(request("GET", "/h/" + h.hostId + "/ws?k=" + viewer).status, 401);
}

TEST_F(RoadTest, NoTunnelWithinFifteenSecondsIs504) {
  std::string control = pair("control");
  FakeHost fake(relay, h);
  fake.answer = false;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(request("GET", "/h/" + h.hostId + "/api/list?k=" + control).status, 504);
  // One second under the nominal 15 allows for timer slack while still ruling out an early
  // refusal.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(14));
}

// open() returns 0 when refused. One phone fills its own limit, then others with one link apiece
// fill the host's, so "fresh" is refused without having a link. Closing one link of "a" frees a
// place in both counts.
TEST(PhoneLinks, LimitsPerHostAndPerPhone) {
  PhoneLinks links;
  std::vector<int> ids;
  for (int i = 0; i < PhoneLinks::kPerPhone; ++i) ids.push_back(links.open("h", "a"));
  EXPECT_EQ(links.open("h", "a"), 0);
  for (int i = PhoneLinks::kPerPhone; i < PhoneLinks::kPerHost; ++i) ASSERT_NE(links.open("h", "t" + std::to_string(i)), 0);
  EXPECT_EQ(links.open("h", "fresh"), 0);
  EXPECT_NE(links.open("other", "a2"), 0);
  links.close(ids[0]);
  EXPECT_NE(links.open("h", "a"), 0);
}

// The link named late is open when "a" is cut but has no callback yet. The cut has to be
// remembered, so that onCut runs the callback at once; otherwise a road still being set up would
// survive the removal.
TEST(PhoneLinks, CutEndsOnlyThosePhonesEvenBeforeTheirCutIsSet) {
  PhoneLinks links;
  int a = links.open("h", "a"), b = links.open("h", "b"), late = links.open("h", "a");
  int cutA = 0, cutB = 0, cutLate = 0;
  links.onCut(a, [&] { ++cutA; });
  links.onCut(b, [&] { ++cutB; });
  links.cut({"a"});
  links.onCut(late, [&] { ++cutLate; });
  EXPECT_EQ(cutA, 1);
  EXPECT_EQ(cutB, 0);
  EXPECT_EQ(cutLate, 1);
}

}  // namespace
}  // namespace relay::test
