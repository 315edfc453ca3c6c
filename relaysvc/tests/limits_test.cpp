// What keeps one client from holding the relay: body time limits, connection caps, pings of idle WebSockets.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "relay_fixture.h"
#include "stalled_client.h"

namespace relay::test {
namespace {

using namespace std::chrono_literals;
using host::test::StalledClient;

Settings quick() {
  Settings s;
  s.bodyTimes = {300ms, 1000ms};
  s.wsIdle = 600ms;
  s.trustProxy = true;
  s.maxPerClient = 3;
  return s;
}

std::string postHead(const std::string& path, size_t length, const std::string& client = "10.9.0.1") {
  return "POST " + path + " HTTP/1.1\r\nHost: relay\r\nContent-Type: application/json\r\nX-Forwarded-For: " + client +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

TEST(Limits, StalledAndTricklingBodiesAreCutOff) {
  RelayFixture relay(quick());
  struct Case {
    const char* what;
    std::string path, sent, trickled;
    std::chrono::milliseconds atLeast;
  } cases[] = {
      {"1 byte of 100, then nothing", "/api/phone/pair", "{", "", 250ms},
      {"a byte every 150 ms", "/api/account/login", "", std::string(100, ' '), 900ms},
      {"an upload on the phone road that stops", "/h/" + std::string(32, 'a') + "/api/upload", "x", "", 0ms},
  };
  for (const auto& c : cases) {
    StalledClient client(relay.server->port());
    ASSERT_TRUE(client.connected());
    client.send(postHead(c.path, 100) + c.sent);
    if (!c.trickled.empty()) client.trickle(c.trickled, 150ms);
    auto out = client.waitClosed(5s);
    EXPECT_TRUE(out.closed) << c.what;
    EXPECT_GE(out.after, c.atLeast) << c.what;
  }
  // Twenty at once are all let go, and the relay answers as before.
  std::vector<std::unique_ptr<StalledClient>> many;
  for (int i = 0; i < 20; ++i) {
    many.push_back(std::make_unique<StalledClient>(relay.server->port()));
    many.back()->send(postHead("/api/phone/pair", 100, "10.9.1." + std::to_string(i)) + "{");
  }
  for (auto& c : many) EXPECT_TRUE(c->waitClosed(5s).closed);
  EXPECT_EQ(relay.post("/api/phone/pair", R"({"code":"x"})").status, 400);
}

TEST(Limits, EachClientHasItsOwnFewSlots) {
  Settings s = quick();
  s.bodyTimes = {};  // the held requests wait for their bodies as long as a phone may
  RelayFixture relay(s);
  std::vector<std::unique_ptr<StalledClient>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<StalledClient>(relay.server->port()));
    held.back()->send(postHead("/api/phone/pair", 100) + "{");
  }
  std::this_thread::sleep_for(200ms);  // their headers are in, their handlers wait on the bodies
  auto from = [&](const std::string& client) {
    host::net::HttpCall call;
    call.method = "POST";
    call.url = relay.server->url("/api/phone/pair");
    call.headers["X-Forwarded-For"] = client;
    call.body = R"({"code":"x"})";
    call.timeout = 10s;
    return host::net::httpDo(call).value;
  };
  auto refused = from("10.9.0.1");
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(host::jsonRead(refused.body).value["msg"], "連線太多了，請稍後再試");
  EXPECT_EQ(from("10.9.0.2").status, 400) << "another client goes on";
  held.pop_back();  // one of them leaves: its slot is free again
  auto deadline = std::chrono::steady_clock::now() + 5s;
  int status = 0;
  while ((status = from("10.9.0.1").status) == 503 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(status, 400);
}

std::string upgrade(const std::string& target) {
  return "GET " + target +
         " HTTP/1.1\r\nHost: relay\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

TEST(Limits, AnIdleWebSocketIsPingedAndADeadPeerClosed) {
  RelayFixture relay(quick());
  auto h = relay.registerHost();
  // A peer that completed the handshake and then neither reads nor answers.
  StalledClient dead(relay.server->port());
  dead.send(upgrade(relay.ctlTarget(h)));
  auto out = dead.waitClosed(5s);
  ASSERT_TRUE(out.closed);
  EXPECT_EQ(out.received.rfind("HTTP/1.1 101", 0), 0u) << out.received;
  size_t tokens = out.received.find("\"t\":\"tokens\"");
  ASSERT_NE(tokens, std::string::npos);
  EXPECT_NE(out.received.find('\x89', tokens), std::string::npos) << "a ping before the end";
  EXPECT_GE(out.after, 500ms);

  // A peer that answers stays, however long it is quiet.
  auto live = relay.connectHost(h);
  std::thread reader([&] { live->read(); });
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(relay.service->hub().online(h.hostId));
  live->closeNow();
  reader.join();
}

}  // namespace
}  // namespace relay::test
