#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>

#ifdef _WIN32
#include <windows.h>
#endif

#include "net/server_fixture.h"
#include "net/websocket.h"

namespace host::net {
namespace {

using namespace std::chrono_literals;

// Echoes text messages with a prefix and binary ones as they are.
struct EchoServer {
  TestServer server{[this](Response& w, Request& r) {
    AcceptOptions opts{wsOrigins(), 1024};
    auto ws = acceptWebSocket(w, r, opts);
    if (!ws.ok()) return;
    while (true) {
      auto m = ws.value->read();
      if (!m.ok()) break;
      Error err = m.value.binary ? ws.value->sendBinary(m.value.data) : ws.value->sendText("echo:" + m.value.data);
      if (err) break;
    }
    ws.value->closeNow();
  }};
};

TEST(WebSocket, TextAndBinaryMessagesRoundTrip) {
  EchoServer echo;
  auto ws = dialWebSocket(echo.server.wsUrl("/ws?i=1"));
  ASSERT_TRUE(ws.ok()) << ws.err.text();
  ASSERT_FALSE(ws.value->sendText("hello"));
  std::string binary("\x00\x01\xff video", 9);
  ASSERT_FALSE(ws.value->sendBinary(binary));
  auto m1 = ws.value->read();
  auto m2 = ws.value->read();
  ASSERT_TRUE(m1.ok() && m2.ok());
  EXPECT_EQ(m1.value.data, "echo:hello");
  EXPECT_FALSE(m1.value.binary);
  EXPECT_EQ(m2.value.data, binary);
  EXPECT_TRUE(m2.value.binary);
}

TEST(WebSocket, OriginAcceptance) {
  EchoServer echo;
  std::string self = "127.0.0.1:" + std::to_string(echo.server.port());
  struct Case {
    std::optional<std::string> origin;
    bool accepted;
  } cases[] = {
      {std::nullopt, true},
      {"http://" + self, true},
      {"http://LOCALHOST:5173", true},
      {"https://app.corvane.example", true},
      {"https://deep.sub.Corvane.Example", true},
      {"https://evil.example", false},
      {"https://corvane.example.evil.example", false},
      {"null", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin.value_or("(none)"));
    std::map<std::string, std::string> headers;
    if (c.origin) headers["Origin"] = *c.origin;
    auto ws = dialWebSocket(echo.server.wsUrl("/ws"), headers);
    EXPECT_EQ(ws.ok(), c.accepted) << ws.err.text();
    if (!c.accepted) EXPECT_NE(ws.err.text().find("403"), std::string::npos) << ws.err.text();
  }
}

TEST(WebSocket, MessageOverTheReadLimitEndsTheConnection) {
  EchoServer echo;
  auto ws = dialWebSocket(echo.server.wsUrl("/ws"));
  ASSERT_TRUE(ws.ok());
  ASSERT_FALSE(ws.value->sendText(std::string(1024 - 5, 'x')));  // "echo:" fits the server's limit
  EXPECT_TRUE(ws.value->read().ok());
  ws.value->sendText(std::string(1025, 'y'));
  auto after = ws.value->read();
  EXPECT_FALSE(after.ok());
}

TEST(WebSocket, ConcurrentSendsArriveWholeAndComplete) {
  std::promise<std::set<std::string>> received;
  TestServer server([&](Response& w, Request& r) {
    auto ws = acceptWebSocket(w, r, AcceptOptions{wsOrigins(), 1 << 20});
    if (!ws.ok()) return;
    std::set<std::string> got;
    while (got.size() < 4 * 50) {
      auto m = ws.value->read();
      if (!m.ok()) break;
      got.insert(m.value.data);
    }
    received.set_value(got);
    ws.value->closeNow();
  });
  auto ws = dialWebSocket(server.wsUrl("/ws"));
  ASSERT_TRUE(ws.ok());
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Each message repeats its own tag, so an interleaving would show as a mixed message.
        std::string tag = std::to_string(t) + "-" + std::to_string(i) + ";";
        std::string msg;
        while (msg.size() < 20000) msg += tag;
        ws.value->sendBinary(msg);
      }
    });
  for (auto& s : senders) s.join();
  auto fut = received.get_future();
  ASSERT_EQ(fut.wait_for(10s), std::future_status::ready);
  auto got = fut.get();
  ASSERT_EQ(got.size(), 200u);
  for (const auto& m : got) {
    std::string tag = m.substr(0, m.find(';') + 1);
    std::string expect;
    while (expect.size() < 20000) expect += tag;
    EXPECT_EQ(m, expect);
  }
}

// Wine's loopback sockets accept any amount of data, so a send there never waits for the reader.
bool runningUnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

TEST(WebSocket, SendTimeLimitEndsAConnectionThatStoppedReading) {
  if (runningUnderWine()) GTEST_SKIP() << "sends never block on wine's loopback";
  std::promise<Error> outcome;
  TestServer server([&](Response& w, Request& r) {
    auto ws = acceptWebSocket(w, r, AcceptOptions{wsOrigins(), 65536});
    if (!ws.ok()) return;
    std::string chunk(1 << 20, 'v');
    Error err;
    for (int i = 0; i < 200 && !err; ++i) err = ws.value->sendBinary(chunk, 300ms);
    outcome.set_value(err);
  });
  auto ws = dialWebSocket(server.wsUrl("/ws"));  // never reads
  ASSERT_TRUE(ws.ok());
  auto fut = outcome.get_future();
  ASSERT_EQ(fut.wait_for(20s), std::future_status::ready);
  Error err = fut.get();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "websocket: send timed out");
}

TEST(WebSocket, CloseNowFailsAPendingReadAtOnce) {
  EchoServer echo;
  auto ws = dialWebSocket(echo.server.wsUrl("/ws"));
  ASSERT_TRUE(ws.ok());
  auto reading = std::async(std::launch::async, [&] { return ws.value->read(); });
  std::this_thread::sleep_for(20ms);
  ws.value->closeNow();
  ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(reading.get().ok());
  EXPECT_TRUE(ws.value->sendText("late"));  // sending after the close fails too
}

}  // namespace
}  // namespace host::net
