/*
 * Runs gatherCandidates over real UDP sockets on loopback, with a small STUN server on its own
 * thread that answers or stays silent. The tests hand in interfaces, settings and a start time,
 * then match the returned candidates to their sockets by index. They cover plain host candidates,
 * a server-reflexive one, and the time spent when a server gives no answer or its name is unknown.
 */
#include <gtest/gtest.h>

#include <thread>

#include "webrtc/peer/peer_address.h"
#include "webrtc/peer/peer_gather.h"
#include "webrtc/stun/stun_message.h"

namespace host::webrtc {
namespace {

using namespace std::chrono_literals;

// Filled in by hand so that the tests do not depend on the machine's own interfaces.
platform::interfaceAddress loopbackInterface() {
  platform::interfaceAddress a;
  a.ip = {127, 0, 0, 1};
  a.up = a.loopback = true;
  return a;
}

// A STUN server on loopback that answers each Binding request (when told to) with a fixed mapped address.
class fakeStunServer {
 public:
  explicit fakeStunServer(bool answers) : answers_(answers) {
    net::udpEndpoint at;
    at.ip = {127, 0, 0, 1};
    sock_ = sockets_.open(at).value;
    // Started last, because serve() uses sock_ at once.
    thread_ = std::thread([this] { serve(); });
  }
  ~fakeStunServer() {
    // The flag is set before the wake, so the woken loop sees it and ends; the join comes before
    // the sockets are destroyed.
    stop_ = true;
    sockets_.wake();
    thread_.join();
  }
  std::string url() const { return "stun:127.0.0.1:" + std::to_string(sockets_.local(sock_).port); }
  int requests() const { return requests_; }

  static constexpr std::uint8_t kMapped[4] = {203, 0, 113, 5};
  static constexpr std::uint16_t kMappedPort = 40000;

 private:
  void serve() {
    std::string buf;
    net::udpEndpoint from;
    while (!stop_) {
      // The one-second deadline makes the loop look at stop_ again even if nothing arrives.
      sockets_.waitUntil(rtcClock::now() + 1s);
      while (sockets_.receive(sock_, buf, from)) {
        auto req = parseStun(buf);
        if (!req || req->cls != stunClass::request) continue;
        // Counted before the silent case is skipped, so a test can tell how often an unanswering
        // server was asked.
        ++requests_;
        if (!answers_) continue;
        stunMessage ok;
        ok.cls = stunClass::success;
        ok.transaction = req->transaction;
        std::string xored = {0, 1, char((kMappedPort ^ 0x2112) >> 8), char((kMappedPort ^ 0x2112) & 0xff),
                             char(kMapped[0] ^ 0x21), char(kMapped[1] ^ 0x12), char(kMapped[2] ^ 0xA4),
                             char(kMapped[3] ^ 0x42)};
        ok.add(stunAttr::xorMappedAddress, xored);
        sockets_.sendTo(sock_, buildStun(ok, std::nullopt, true), from);
      }
    }
  }

  const bool answers_;
  net::udpSockets sockets_;
  int sock_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

TEST(gatherCandidates, HostCandidatesCarryTheSocketsAddresses) {
  net::udpSockets sockets;
  // The same address twice must still give two sockets, told apart by their ports.
  auto got = gatherCandidates(sockets, {loopbackInterface(), loopbackInterface()}, rtcIceSettings{}, rtcClock::now());
  ASSERT_TRUE(got.ok()) << got.err.text();
  ASSERT_EQ(got.value.size(), 2u);
  for (const iceLocal& l : got.value) {
    EXPECT_EQ(l.candidate.type, "host");
    EXPECT_EQ(toUdp(l.candidate.addr), sockets.local(l.socket));
    // The candidate must carry the port the socket really got, since a peer cannot send to port 0.
    EXPECT_NE(l.candidate.addr.port, 0);
  }
  EXPECT_NE(got.value[0].socket, got.value[1].socket);
  EXPECT_GT(got.value[0].candidate.priority, got.value[1].candidate.priority) << "the first address is tried first";

  net::udpSockets none;
  // No interface at all is an error, not an empty list.
  EXPECT_FALSE(gatherCandidates(none, {}, rtcIceSettings{}, rtcClock::now()).ok());
}

TEST(gatherCandidates, TheStunServersAnswerGivesOneSrflxOnItsBase) {
  fakeStunServer server(true);
  net::udpSockets sockets;
  rtcIceSettings ice;
  // The turn URL in front must be passed over for the server to be asked at all.
  ice.stunUrls = {"turn:ignored.invalid", server.url(), "stun:second.invalid"};
  auto got = gatherCandidates(sockets, {loopbackInterface()}, ice, rtcClock::now());
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got.value.size(), 2u);
  // Finds the two by type, so this test does not depend on their order in the list.
  const bool srflxFirst = got.value[0].candidate.type == "srflx";
  const iceLocal &host = got.value[srflxFirst ? 1 : 0], &srflx = got.value[srflxFirst ? 0 : 1];
  EXPECT_EQ(host.candidate.type, "host");
  EXPECT_EQ(srflx.candidate.type, "srflx");
  EXPECT_EQ(srflx.socket, host.socket);
  EXPECT_EQ(srflx.candidate.addr.ipText(), "203.0.113.5");
  EXPECT_EQ(srflx.candidate.addr.port, fakeStunServer::kMappedPort);
  ASSERT_TRUE(srflx.candidate.related);
  EXPECT_EQ(*srflx.candidate.related, host.candidate.addr);
  EXPECT_LT(srflx.candidate.priority, host.candidate.priority);
}

TEST(gatherCandidates, ASilentOrUnknownServerCostsNoMoreThanTheLimit) {
  // Behaviours, not speed goals: the bounds are loose. The limit cuts the wait short; the server was asked
  // again meanwhile; an unknown name gives up within its own short wait.
  fakeStunServer silent(false);
  net::udpSockets sockets;
  rtcIceSettings ice;
  ice.stunUrls = {silent.url()};
  ice.gatherLimit = 600ms;
  auto start = rtcClock::now();
  auto got = gatherCandidates(sockets, {loopbackInterface()}, ice, start);
  auto took = rtcClock::now() - start;
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value.size(), 1u);
  // A little under the 600ms limit to leave room for timer tolerance.
  EXPECT_GE(took, 550ms);
  EXPECT_LT(took, 3s);
  // UDP may lose a request, so one unanswered attempt must not be the last.
  EXPECT_GE(silent.requests(), 2);

  net::udpSockets other;
  ice.stunUrls = {"stun:no-such-host.invalid:3478"};
  // Raised well above the first limit so that giving up on the name, not the overall limit, ends
  // the wait.
  ice.gatherLimit = 10s;
  start = rtcClock::now();
  got = gatherCandidates(other, {loopbackInterface()}, ice, start);
  // A failed lookup costs the srflx candidate alone; the host candidate is still returned.
  EXPECT_TRUE(got.ok());
  EXPECT_EQ(got.value.size(), 1u);
  EXPECT_LT(rtcClock::now() - start, kStunResolveWait + 2s);
}

}  // namespace
}  // namespace host::webrtc
