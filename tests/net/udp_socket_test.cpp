#include <gtest/gtest.h>

#include <thread>

#include "net/udp_socket.h"

namespace host::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

udpEndpoint loopback(std::uint16_t port = 0) {
  udpEndpoint e;
  e.ip = {127, 0, 0, 1};
  e.port = port;
  return e;
}

// Two sockets of one set on loopback.
struct socketPair : testing::Test {
  void SetUp() override {
    auto first = set.open(loopback());
    auto second = set.open(loopback());
    ASSERT_TRUE(first.ok()) << first.err.text();
    ASSERT_TRUE(second.ok()) << second.err.text();
    a = first.value;
    b = second.value;
  }
  // Waits (up to 2 s) for a datagram on socket s.
  bool receiveOn(int s, std::string& buf, udpEndpoint& from) {
    for (auto end = Clock::now() + 2s; Clock::now() < end;) {
      if (set.receive(s, buf, from)) return true;
      set.waitUntil(end);
    }
    return false;
  }
  udpSockets set;
  int a = -1, b = -1;
};

TEST_F(socketPair, DatagramsCrossWithTheirSenderAndBoundaries) {
  EXPECT_EQ(set.size(), 2);
  const udpEndpoint at = set.local(a), bt = set.local(b);
  EXPECT_NE(at.port, 0);
  EXPECT_NE(at.port, bt.port);
  EXPECT_EQ(at.ip, loopback().ip);

  std::string buf;
  udpEndpoint from;
  EXPECT_FALSE(set.receive(b, buf, from)) << "nothing was sent yet";
  ASSERT_TRUE(set.sendTo(a, std::string("one\0two", 7), bt));
  ASSERT_TRUE(set.sendTo(a, std::string(1200, 'x'), bt));
  ASSERT_TRUE(receiveOn(b, buf, from));
  EXPECT_EQ(buf, std::string("one\0two", 7));
  EXPECT_EQ(from, at);
  ASSERT_TRUE(receiveOn(b, buf, from));
  EXPECT_EQ(buf, std::string(1200, 'x'));
  EXPECT_FALSE(set.receive(b, buf, from));
  EXPECT_FALSE(set.receive(a, buf, from));
}

TEST_F(socketPair, WaitEndsAtTheDeadlineOrWhenWoken) {
  // Behaviours, not speed: the bounds are loose.
  auto start = Clock::now();
  set.waitUntil(start + 100ms);
  EXPECT_GE(Clock::now() - start, 90ms);

  start = Clock::now();
  std::thread waker([&] {
    std::this_thread::sleep_for(50ms);
    set.wake();
  });
  set.waitUntil(start + 10s);
  waker.join();
  EXPECT_LT(Clock::now() - start, 5s);

  // A datagram that came while nobody waited ends the next wait at once.
  ASSERT_TRUE(set.sendTo(b, "ping", set.local(a)));
  std::this_thread::sleep_for(20ms);
  start = Clock::now();
  set.waitUntil(start + 10s);
  EXPECT_LT(Clock::now() - start, 5s);
  std::string buf;
  udpEndpoint from;
  EXPECT_TRUE(set.receive(a, buf, from));
}

TEST_F(socketPair, ASendToNowhereFailsOnlyThatDatagram) {
  // Port 9 on loopback has no listener: the ICMP error that comes back must not break later receives.
  (void)set.sendTo(a, "lost", loopback(9));  // the send itself may succeed or fail
  std::this_thread::sleep_for(20ms);
  std::string buf;
  udpEndpoint from;
  ASSERT_TRUE(set.sendTo(b, "after", set.local(a)));
  ASSERT_TRUE(receiveOn(a, buf, from));
  EXPECT_EQ(buf, "after");
}

TEST(udpSockets, APortInUseIsAnErrorAndOpensNothing) {
  udpSockets set;
  auto first = set.open(loopback());
  ASSERT_TRUE(first.ok());
  auto again = set.open(set.local(first.value));
  EXPECT_FALSE(again.ok());
  EXPECT_EQ(set.size(), 1);
}

TEST(resolveUdp, NumericAtOnceAndUnknownNamesGiveNothing) {
  auto v4 = resolveUdp("127.0.0.1", 3478, 1s);
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(v4[0], loopback(3478));
  auto v6 = resolveUdp("::1", 5, 1s);
  ASSERT_EQ(v6.size(), 1u);
  EXPECT_TRUE(v6[0].v6);
  EXPECT_EQ(v6[0].ip[15], 1);
  EXPECT_TRUE(resolveUdp("no-such-host.invalid", 3478, 2s).empty());
}

}  // namespace
}  // namespace host::net
