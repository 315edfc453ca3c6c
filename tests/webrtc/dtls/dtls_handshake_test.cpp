/*
 * Runs a client and a server dtlsTransport against each other through dtlsPair, which carries
 * their datagrams and can drop, reorder or duplicate them. Time is the pair's own p.now, so
 * retransmissions and the fifteen second limit are tested without waiting, and an unchanged p.now
 * proves that no timer was needed. A test sets the faults first, then runs the pair until a state
 * is reached, and only then looks at keys, failures and delivered data. The transport's send
 * returns an error, so a true result means that it was refused.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "dtls_pair.h"

namespace host::webrtc {
namespace {

using namespace std::chrono_literals;
using test::dtlsPair;
using test::testIdentity;
using test::wireFaults;
using st = dtlsTransport::state;

// What one side encrypts with, the other must decrypt with, so each local key and salt is compared
// with the other side's remote one. The sizes are those of SRTP with AES-128 in counter mode: a 16
// byte key and a 14 byte salt.
void expectCrossedKeys(const dtlsPair& p) {
  auto c = p.client.transport->srtpKeys();
  auto s = p.server.transport->srtpKeys();
  ASSERT_TRUE(c && s);
  EXPECT_EQ(c->localKey.size(), 16u);
  EXPECT_EQ(c->localSalt.size(), 14u);
  EXPECT_EQ(c->localKey, s->remoteKey);
  EXPECT_EQ(c->localSalt, s->remoteSalt);
  EXPECT_EQ(c->remoteKey, s->localKey);
  EXPECT_EQ(c->remoteSalt, s->localSalt);
  // The two directions need different keys; one key used for both would pass the crossed
  // comparisons above.
  EXPECT_NE(c->localKey, c->remoteKey);
  EXPECT_NE(c->localKey, std::string(16, '\0'));
}

// One row of the fault table, with separate faults for what each side sends.
struct networkCase {
  const char* name;
  wireFaults fromClient, fromServer;
  bool needsRetransmit;  // the loss is only made good by a retransmission, so time has to pass
};

// gtest finds this by argument-dependent lookup and prints the case's name in failures instead of
// the bytes of the struct.
void PrintTo(const networkCase& c, std::ostream* os) { *os << c.name; }

class DtlsHandshakeNetwork : public ::testing::TestWithParam<networkCase> {};

TEST_P(DtlsHandshakeNetwork, ConnectsWithTheSameKeysAndCarriesDataBothWays) {
  const auto& c = GetParam();
  auto p = dtlsPair::matched(testIdentity(0), testIdentity(1));
  // The faults must be in place before the run, as the first datagram may be one of those to drop.
  p.client.faults = c.fromClient;
  p.server.faults = c.fromServer;
  p.runUntilConnected();
  ASSERT_EQ(p.client.transport->current(), st::connected) << p.client.transport->failure().text();
  ASSERT_EQ(p.server.transport->current(), st::connected) << p.server.transport->failure().text();
  // Every loss in the table hit a datagram that was sent.
  EXPECT_EQ(p.client.dropped, static_cast<int>(c.fromClient.drop.size()));
  // A drop index the side never reached would leave this count short, and the case would pass
  // without testing its loss.
  EXPECT_EQ(p.server.dropped, static_cast<int>(c.fromServer.drop.size()));
  if (c.needsRetransmit) {
    // The first retransmission comes after one second, so a handshake that had to repair a loss
    // cannot end sooner.
    EXPECT_GE(p.now - p.start, 1s);
  } else {
    // Reordering and duplication must be absorbed without any timer, so the clock has not moved at
    // all.
    EXPECT_EQ(p.now, p.start);
  }
  expectCrossedKeys(p);

  // The data phase runs on a clean wire, so that a missing message is the transport's doing and
  // not a leftover fault.
  p.client.faults = p.server.faults = {};
  ASSERT_FALSE(p.client.transport->send("from the client"));
  // An SCTP packet of the full 1200 bytes SCTP is given as its path MTU.
  ASSERT_FALSE(p.server.transport->send(std::string(1200, 's')));
  p.settle();
  EXPECT_EQ(p.server.received, std::vector<std::string>{"from the client"});
  EXPECT_EQ(p.client.received, std::vector<std::string>{std::string(1200, 's')});
}

// The fields of the faults are the datagrams to drop, then reordering, then duplication. Drops
// count from 0 over what that side sends, repeats included: {0, 1} from the client loses the
// ClientHello and its first retransmission. The names become part of the test names, so they must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, DtlsHandshakeNetwork,
    ::testing::Values(networkCase{"clean", {}, {}, false},
                      networkCase{"client_hello_lost", {{0}}, {}, true},
                      networkCase{"client_hello_lost_twice", {{0, 1}}, {}, true},
                      networkCase{"server_first_flight_lost", {}, {{0}}, true},
                      networkCase{"client_second_flight_lost", {{1}}, {}, true},
                      networkCase{"server_last_flight_lost", {}, {{1}}, true},
                      networkCase{"first_and_third_from_client_and_second_from_server_lost", {{0, 2}}, {{1}}, true},
                      networkCase{"reordered", {{}, true}, {{}, true}, false},
                      networkCase{"duplicated", {{}, false, true}, {{}, false, true}, false},
                      networkCase{"reordered_and_duplicated", {{}, true, true}, {{}, true, true}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Either side can be the one that finds the wrong certificate, and the other must fail with it.
TEST(DtlsHandshake, AWrongFingerprintFailsBothSides) {
  struct wrongCase {
    const char* who;
    bool clientSeesWrong;
  };
  for (auto c : {wrongCase{"client", true}, wrongCase{"server", false}}) {
    SCOPED_TRACE(c.who);
    auto a = testIdentity(0), b = testIdentity(1);
    // A fingerprint of a real certificate, only not the peer's.
    std::string wrong = makeDtlsIdentity("someone else").value->fingerprint;
    // The third argument is the fingerprint the client expects of the server, the fourth the one
    // the server expects of the client. In the "client" case the client gets the wrong one and the
    // server gets a's real one.
    dtlsPair p(a, b, c.clientSeesWrong ? wrong : b->fingerprint, c.clientSeesWrong ? a->fingerprint : wrong);
    p.run([&] { return p.bothIn(st::failed); });
    EXPECT_EQ(p.client.transport->current(), st::failed);
    EXPECT_EQ(p.server.transport->current(), st::failed);
    // A failed handshake must not hand out media keys, on either side.
    EXPECT_FALSE(p.client.transport->srtpKeys());
    EXPECT_FALSE(p.server.transport->srtpKeys());
    auto& refuser = c.clientSeesWrong ? p.client : p.server;
    EXPECT_NE(refuser.transport->failure().text().find("not the one its SDP names"), std::string::npos)
        << refuser.transport->failure().text();
    // The refusal is an alert, not a time-out.
    EXPECT_LT(p.now - p.start, 1s);
  }
}

TEST(DtlsHandshake, FingerprintsCompareWithoutLetterCase) {
  auto a = testIdentity(0), b = testIdentity(1);
  std::string lower = b->fingerprint;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // Makes sure that the fingerprint had letters to change; with digits alone the test would prove
  // nothing.
  ASSERT_NE(lower, b->fingerprint);
  dtlsPair p(a, b, lower, a->fingerprint);
  p.runUntilConnected();
  EXPECT_TRUE(p.bothIn(st::connected)) << p.client.transport->failure().text();
}

TEST(DtlsHandshake, ASilentPeerFailsAfterFifteenSecondsOfRetransmissions) {
  auto p = dtlsPair::matched(testIdentity(0), testIdentity(1));
  // More drops than the client can use up: with waits of 1, 2 and 4 seconds it sends at 0, 1, 3
  // and 7 s before the limit at 15 s.
  p.client.faults.drop = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The 30 seconds are simulated and only bound the run, well beyond the limit under test.
  p.run([&] { return p.client.transport->current() != st::handshaking; }, 30s);
  EXPECT_EQ(p.client.transport->current(), st::failed);
  EXPECT_GE(p.now - p.start, 15s);
  EXPECT_LE(p.now - p.start, 16s);
  // The ClientHello went out again on the way (after 1, 3 and 7 s at least).
  EXPECT_GE(p.client.sent, 4);
  // The server never heard anything, but its own limit runs from its start too.
  EXPECT_EQ(p.server.transport->current(), st::failed);
}

TEST(DtlsHandshake, JunkDatagramsAreIgnored) {
  struct junkCase {
    const char* what;
    std::string datagram;
  };
  // The lengths are given because the data holds zero bytes, which would end a plain C string. A
  // DTLS record header is 13 bytes: type, version, epoch, sequence number and length. In the
  // second entry the length field \x40\x00 says 16384, but one byte follows. "abcd" is a separate
  // literal because the escape \x04 would otherwise take its letters as hex digits.
  const junkCase junk[] = {
      {"a record header cut short", std::string("\x16\xfe\xfd", 3)},
      {"a record claiming 16 KiB with 1 byte", std::string("\x16\xfe\xfd\0\0\0\0\0\0\0\0\x40\x00x", 14)},
      {"application data of an unknown epoch", std::string("\x17\xfe\xfd\0\x01\0\0\0\0\0\x07\0\x04" "abcd", 17)},
      {"a handshake record of a later epoch", std::string("\x16\xfe\xfd\0\x03\0\0\0\0\0\x01\0\x02\x01\x02", 15)},
      {"larger than any record", std::string(20000, '\x17')},
      {"all ones", std::string(64, '\xff')},
  };
  for (const auto& j : junk) {
    SCOPED_TRACE(j.what);
    auto p = dtlsPair::matched(testIdentity(0), testIdentity(1));
    // Before and during the handshake...
    p.server.transport->onDatagram(j.datagram, p.now);
    // Stops as soon as the server has answered, so the next junk reaches both sides in the middle
    // of the handshake.
    p.run([&] { return p.server.sent > 0; });
    p.client.transport->onDatagram(j.datagram, p.now);
    p.server.transport->onDatagram(j.datagram, p.now);
    p.runUntilConnected();
    ASSERT_TRUE(p.bothIn(st::connected)) << p.client.transport->failure().text() << " / "
                                         << p.server.transport->failure().text();
    // The junk did not cost a retransmission either.
    EXPECT_EQ(p.now, p.start);
    // ...and once connected: nothing delivered, still connected, data still flows.
    p.client.transport->onDatagram(j.datagram, p.now);
    p.server.transport->onDatagram(j.datagram, p.now);
    EXPECT_TRUE(p.bothIn(st::connected));
    EXPECT_TRUE(p.client.received.empty());
    EXPECT_TRUE(p.server.received.empty());
    ASSERT_FALSE(p.client.transport->send("after the junk"));
    p.settle();
    EXPECT_EQ(p.server.received, std::vector<std::string>{"after the junk"});
  }
}

TEST(DtlsHandshake, CloseSendsCloseNotifyOnce) {
  auto p = dtlsPair::matched(testIdentity(0), testIdentity(1));
  p.runUntilConnected();
  ASSERT_TRUE(p.bothIn(st::connected));
  int before = p.client.sent;
  p.client.transport->close();
  p.client.transport->close();
  // Two calls to close send one datagram between them, the alert that makes the server close
  // below.
  EXPECT_EQ(p.client.sent, before + 1);
  EXPECT_EQ(p.client.transport->current(), st::closed);
  EXPECT_TRUE(p.client.transport->send("late"));
  p.settle();
  EXPECT_EQ(p.server.transport->current(), st::closed);
  EXPECT_TRUE(p.server.received.empty());
}

TEST(DtlsHandshake, SendBeforeConnectedIsRefused) {
  auto p = dtlsPair::matched(testIdentity(0), testIdentity(1));
  EXPECT_TRUE(p.client.transport->send("too early"));
  // Stops at the client's first datagram, when the handshake has begun but cannot have finished.
  p.run([&] { return p.client.sent > 0; });
  EXPECT_TRUE(p.client.transport->send("still too early"));
  // A refused send leaves the handshake as it was and does not fail it.
  EXPECT_EQ(p.client.transport->current(), st::handshaking);
}

// The state is read right after start, with no datagram and no time passed, so the failure must
// come from start itself.
TEST(DtlsHandshake, AMissingIdentityFailsAtOnce) {
  dtlsTransport t(dtlsTransport::role::client, nullptr, testIdentity(1)->fingerprint, [](std::string_view) {});
  t.start(rtcClock::now());
  EXPECT_EQ(t.current(), st::failed);
  EXPECT_FALSE(t.failure().text().empty());
}

}  // namespace
}  // namespace host::webrtc
