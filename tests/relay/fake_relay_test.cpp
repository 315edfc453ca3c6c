/*
 * Dials the test relay with real WebSocket clients and checks what it offers to other tests: the
 * relay's end of each tunnel, the recorded queries, and control upgrades refused on request. Each
 * test starts a relay of its own and reaches it by port over loopback.
 */
#include <gtest/gtest.h>

#include "net/websocket.h"
#include "support/fake_relay.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// The tunnel endpoint of the test relay, which the tunnel's tests drive: the query is recorded and the test
// holds the relay's side of the socket.
TEST(FakeRelay, TunnelSocketsAreHandedToTheTestInOrder) {
  test::FakeRelay relay;
  std::string base = "ws://127.0.0.1:" + std::to_string(relay.port());
  // The dials run one after the other, which fixes the order in which the tunnels are taken below.
  auto first = net::dialWebSocket(base + "/host/tunnel?hostId=h&secret=s&sid=a%20b");
  auto second = net::dialWebSocket(base + "/host/tunnel?hostId=h&secret=s&sid=2");
  ASSERT_TRUE(first.ok() && second.ok());
  auto relayFirst = relay.takeTunnel(10s);
  auto relaySecond = relay.takeTunnel(10s);
  ASSERT_TRUE(relayFirst && relaySecond);
  // Both tunnels have been taken, so a third take runs out of time and gives null.
  EXPECT_EQ(relay.takeTunnel(50ms), nullptr);
  // Queries are kept as sent: "%20" is not decoded.
  EXPECT_EQ(relay.tunnelQueries(),
            (std::vector<std::string>{"hostId=h&secret=s&sid=a%20b", "hostId=h&secret=s&sid=2"}));
  ASSERT_FALSE(first.value->sendBinary("body"));
  auto got = relayFirst->read();
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value.data, "body");
  EXPECT_TRUE(got.value.binary);
  ASSERT_FALSE(relaySecond->sendText(R"({"t":"reqend"})"));
  auto back = second.value->read();
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value.data, R"({"t":"reqend"})");
}

TEST(FakeRelay, RefusedControlUpgradesAreRecordedAndAnswered503) {
  test::FakeRelay relay;
  // Refuses one upgrade only, so the second dial to the same address succeeds.
  relay.refuseControl(1);
  std::string url = "ws://127.0.0.1:" + std::to_string(relay.port()) + "/host/ctl?hostId=h&secret=s";
  auto refused = net::dialWebSocket(url);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.err.text().find("503"), std::string::npos) << refused.err.text();
  auto accepted = net::dialWebSocket(url);
  ASSERT_TRUE(accepted.ok()) << accepted.err.text();
  ASSERT_TRUE(relay.waitControlSessions(1, 10s));
  auto dials = relay.controlDials();
  ASSERT_EQ(dials.size(), 2u);
  // Refused dials are kept too, in the order they came.
  EXPECT_FALSE(dials[0].accepted);
  EXPECT_TRUE(dials[1].accepted);
  EXPECT_EQ(dials[1].query, "hostId=h&secret=s");
}

}  // namespace
}  // namespace host
