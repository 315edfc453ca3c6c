#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <thread>

#include "relay/admission.h"
#include "relay/guard_fixture.h"

namespace host::test {
namespace {

using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;

// How long the peer of a connection may take to close it before the test gives up on it.
constexpr auto kGiveUp = std::chrono::seconds(3);

class RevokeTest : public GuardFixture {
 protected:
  net::WebSocketPtr dial(const std::string& target, bool marked) {
    std::map<std::string, std::string> headers;
    if (marked) headers["Cf-Ray"] = "8a1b";
    auto ws = net::dialWebSocket("ws://127.0.0.1:" + std::to_string(server_->port()) + target, headers);
    EXPECT_TRUE(ws.ok()) << ws.err.text();
    return std::move(ws.value);
  }

  static bool echoes(net::WebSocket& ws) {
    if (ws.sendText("hi")) return false;
    auto m = ws.read();
    return m.ok() && m.value.data == "hi";
  }

  // Waits for the server to end ws; the time it took, or nothing when it was still open after kGiveUp.
  static std::optional<Clock::duration> closedWithin(net::WebSocket& ws, Clock::time_point from) {
    std::atomic<bool> done{false};
    std::thread guard([&] {
      auto until = Clock::now() + kGiveUp;
      while (!done && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done) ws.closeNow();
    });
    auto before = Clock::now();
    auto m = ws.read();
    auto took = Clock::now() - from;
    done = true;
    guard.join();
    if (m.ok() || Clock::now() - before >= kGiveUp) return std::nullopt;
    return took;
  }
};

TEST_F(RevokeTest, RemovedTokenClosesItsWebSockets) {
  setTokens({"a", "b"});
  auto a = dial("/ws?k=a", true);
  auto b = dial("/ws?k=b", true);
  auto local = dial("/ws?k=a", false);  // the PC's own (or the relay's) connection is not the guard's to end
  ASSERT_TRUE(a && b && local);
  ASSERT_TRUE(echoes(*a));
  auto from = Clock::now();
  setTokens({"b"});
  auto took = closedWithin(*a, from);
  ASSERT_TRUE(took) << "the revoked WebSocket stayed open";
  std::cout << "revoked WebSocket closed after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(*took).count() << " ms\n";
  EXPECT_TRUE(echoes(*b));
  EXPECT_TRUE(echoes(*local));
}

TEST_F(RevokeTest, ExpiredRecordArrivingClosesAtOnce) {
  // A phone record with an expiry in the past does not matter while the token lacks a record; once
  // setPhones brings the expired record, the connection ends.
  setTokens({"a"});
  auto a = dial("/ws?k=a", true);
  ASSERT_TRUE(a && echoes(*a));
  auto from = Clock::now();
  setPhones({phone("a", "甲", "owner", nowMillis() - 1)});
  EXPECT_TRUE(closedWithin(*a, from));
}

TEST_F(RevokeTest, ExpiringTokenClosesAfterItsExp) {
  std::int64_t exp = nowMillis() + 400;
  setTokens({"a", "b"});
  setPhones({phone("a", "甲", "control", exp), phone("b", "乙", "control", exp + 60000)});
  auto a = dial("/ws?k=a", true);
  auto b = dial("/ws?k=b", true);
  ASSERT_TRUE(a && b && echoes(*a));
  auto took = closedWithin(*a, Clock::now());
  ASSERT_TRUE(took) << "the expired phone's WebSocket stayed open";
  EXPECT_GE(nowMillis(), exp);
  EXPECT_TRUE(echoes(*b));
}

// A keep-alive HTTP connection that carried a phone's request ends when the phone is removed.
TEST_F(RevokeTest, RemovedTokenClosesItsKeepAliveConnection) {
  setTokens({"a"});
  asio::io_context ioc;
  asio::ip::tcp::socket sock(ioc);
  sock.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server_->port())});
  std::string request = "GET /api/list?k=a HTTP/1.1\r\nHost: x\r\nCf-Ray: 1\r\n\r\n";
  asio::write(sock, asio::buffer(request));
  std::string reply;
  char buf[4096];
  while (reply.find("ok /api/list") == std::string::npos) {
    boost::system::error_code ec;
    size_t n = sock.read_some(asio::buffer(buf), ec);
    ASSERT_FALSE(ec) << ec.message();
    reply.append(buf, n);
  }
  std::atomic<bool> done{false};
  std::thread guard([&] {
    auto until = Clock::now() + kGiveUp;
    while (!done && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    boost::system::error_code ignored;
    if (!done) sock.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  });
  auto from = Clock::now();
  setTokens({});
  boost::system::error_code ec;
  sock.read_some(asio::buffer(buf), ec);
  auto took = Clock::now() - from;
  done = true;
  guard.join();
  EXPECT_EQ(ec, asio::error::eof);
  EXPECT_LT(took, kGiveUp) << "the connection stayed open";
}

}  // namespace
}  // namespace host::test
