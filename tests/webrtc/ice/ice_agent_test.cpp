#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "webrtc/ice/ice_agent_fixture.h"

namespace host::webrtc::testing {
namespace {

using IceAgent = IceAgentFixture;

std::optional<int> errorCodeOf(const stunMessage& m) {
  const stunAttribute* e = m.find(stunAttr::errorCode);
  return e ? readErrorCode(e->value) : std::nullopt;
}

TEST_F(IceAgent, AnswersACheckWithTheAddressItCameFromSigned) {
  stunTransaction id{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
  auto outs = fromPhone(phone.check(false, flaw::none, id), phoneNat);
  ASSERT_EQ(outs.size(), 1u);
  EXPECT_EQ(outs[0].socket, 0);
  EXPECT_EQ(outs[0].to, phoneNat);
  auto r = parseStun(outs[0].datagram);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cls, stunClass::success);
  EXPECT_EQ(r->transaction, id);
  ASSERT_TRUE(r->has(stunAttr::xorMappedAddress));
  EXPECT_EQ(readXorAddress(r->find(stunAttr::xorMappedAddress)->value, id), phoneNat);
  EXPECT_TRUE(stunIntegrityOk(outs[0].datagram, *r, phone.host.pwd));
  EXPECT_FALSE(stunIntegrityOk(outs[0].datagram, *r, phone.own.pwd));
  EXPECT_TRUE(stunFingerprintOk(outs[0].datagram, *r));
  EXPECT_EQ(agent->state(), iceState::checking);
  EXPECT_FALSE(agent->selected());
}

// Browsers hide their host address behind an mDNS name, so the offer names nothing usable: the phone's own
// check is how the agent learns where it is, and the agent checks back at once, signed with the phone's
// password, as the controlled side, from the socket's base (never twice for its srflx candidate).
TEST_F(IceAgent, LearnsThePhoneFromItsCheckAndChecksBack) {
  runFor(1s);
  EXPECT_TRUE(sent.empty());
  fromPhone(phone.check(false), phoneNat);
  std::size_t mark = sent.size();
  runFor(60ms);
  auto checks = sentTo(phoneNat, mark);
  ASSERT_EQ(checks.size(), 1u);
  const stunMessage& c = checks[0];
  EXPECT_EQ(c.cls, stunClass::request);
  EXPECT_EQ(c.find(stunAttr::username)->value, "phU1:hoU1");
  ASSERT_TRUE(c.has(stunAttr::iceControlled));
  EXPECT_EQ(readU64(c.find(stunAttr::iceControlled)->value), hostTieBreaker);
  EXPECT_FALSE(c.has(stunAttr::iceControlling));
  EXPECT_FALSE(c.has(stunAttr::useCandidate));
  EXPECT_EQ(readU32(c.find(stunAttr::priority)->value), icePriority(iceTypePrflx, 65535));
  EXPECT_TRUE(stunIntegrityOk(sent[mark].datagram, c, phone.own.pwd));
  EXPECT_EQ(sent[mark].socket, 0);
}

// Each script: steps of time passing, the phone checking (nominating or not, well or badly formed) and the
// phone answering the agent's requests or falling silent; after each, the state and whether the route is the
// phone's address.
struct step {
  std::chrono::milliseconds after{0};
  std::optional<flaw> phoneChecks;
  bool useCandidate = false;
  std::optional<bool> phoneAnswers;
  iceState want = iceState::checking;
  bool routed = false;
};
struct script {
  std::string name;
  std::vector<step> steps;
};

std::vector<script> scripts() {
  using s = iceState;
  std::vector<script> all = {
      {"a nominating check selects the route", {{0ms, flaw::none, true, {}, s::connected, true}}},
      {"checks without a nomination stay checking, then fail",
       {{0ms, flaw::none, false, {}, s::checking, false},
        {14999ms, {}, false, {}, s::checking, false},
        {1ms, {}, false, {}, s::failed, false}}},
      {"no check at all fails in time", {{14999ms, {}, false, {}, s::checking, false}, {1ms, {}, false, {}, s::failed, false}}},
      {"a nomination after the first checks connects",
       {{0ms, flaw::none, false, {}, s::checking, false}, {3000ms, flaw::none, true, {}, s::connected, true}}},
      {"a nomination after the deadline is too late",
       {{15000ms, {}, false, {}, s::failed, false}, {0ms, flaw::none, true, {}, s::failed, false}}},
      {"consent lost: disconnected, then failed",
       {{0ms, flaw::none, true, {}, s::connected, true},
        {1000ms, {}, false, false, s::connected, true},
        {3999ms, {}, false, {}, s::connected, true},
        {1ms, {}, false, {}, s::disconnected, true},
        {9999ms, {}, false, {}, s::disconnected, true},
        {1ms, {}, false, {}, s::failed, true},
        {1000ms, {}, false, true, s::failed, true}}},
      {"consent back while disconnected reconnects",
       {{0ms, flaw::none, true, {}, s::connected, true},
        {1000ms, {}, false, false, s::connected, true},
        {5000ms, {}, false, {}, s::disconnected, true},
        {2500ms, {}, false, true, s::connected, true},
        {20000ms, {}, false, {}, s::connected, true}}},
      {"answered keep-alives hold the route", {{0ms, flaw::none, true, {}, s::connected, true}, {60000ms, {}, false, {}, s::connected, true}}},
      // The phone's own checks keep coming, but consent is what the agent's requests get answered.
      {"the phone's checks are no consent",
       {{0ms, flaw::none, true, false, s::connected, true},
        {2500ms, flaw::none, false, {}, s::connected, true},
        {2500ms, flaw::none, false, {}, s::disconnected, true}}},
  };
  // A spoiled nomination changes nothing; a good one after it still works.
  for (auto [f, name] : {std::pair{flaw::wrongPassword, "wrong password"}, {flaw::wrongUsername, "wrong username"},
                         {flaw::badFingerprint, "bad fingerprint"}, {flaw::noIntegrity, "no integrity"},
                         {flaw::noPriority, "no priority"}, {flaw::unknownRequired, "unknown required attribute"}})
    all.push_back({std::string("a nomination with ") + name + " is ignored",
                   {{0ms, f, true, {}, s::checking, false},
                    {1000ms, {}, false, {}, s::checking, false},
                    {0ms, flaw::none, true, {}, s::connected, true}}});
  return all;
}

TEST_F(IceAgent, ScriptedExchanges) {
  for (const auto& sc : scripts()) {
    SCOPED_TRACE(sc.name);
    make();
    phoneAnswers = true;
    now += 1h;
    agent->tick(now);
    for (std::size_t i = 0; i < sc.steps.size(); ++i) {
      const step& st = sc.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      if (st.phoneAnswers) phoneAnswers = *st.phoneAnswers;
      runFor(st.after);
      if (st.phoneChecks) fromPhone(phone.check(st.useCandidate, *st.phoneChecks), phoneNat);
      EXPECT_EQ(iceStateName(agent->state()), iceStateName(st.want));
      auto route = agent->selected();
      ASSERT_EQ(route.has_value(), st.routed);
      if (route) {
        EXPECT_EQ(route->socket, 0);
        EXPECT_EQ(route->remote, phoneNat);
      }
    }
  }
}

// Refused checks get the answers RFC 8489 gives them, and teach the agent nothing: no check goes back.
TEST_F(IceAgent, SpoiledChecksAreRefusedAsTheRfcSays) {
  struct Case {
    flaw f;
    std::optional<int> code;  // nullopt: dropped without an answer
    bool signedAnswer;
  };
  const Case cases[] = {
      {flaw::wrongPassword, 401, false}, {flaw::wrongUsername, 401, false}, {flaw::noIntegrity, 400, false},
      {flaw::badFingerprint, std::nullopt, false}, {flaw::noPriority, 400, true}, {flaw::unknownRequired, 420, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.f));
    make();
    sent.clear();
    auto outs = fromPhone(phone.check(true, c.f), phoneNat);
    if (!c.code) {
      EXPECT_TRUE(outs.empty());
    } else {
      ASSERT_EQ(outs.size(), 1u);
      auto r = parseStun(outs[0].datagram);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->cls, stunClass::error);
      EXPECT_EQ(errorCodeOf(*r), c.code);
      EXPECT_EQ(r->has(stunAttr::messageIntegrity), c.signedAnswer);
      if (c.signedAnswer) {
        EXPECT_TRUE(stunIntegrityOk(outs[0].datagram, *r, phone.host.pwd));
      }
      EXPECT_TRUE(stunFingerprintOk(outs[0].datagram, *r));
      if (c.f == flaw::unknownRequired) {
        ASSERT_TRUE(r->has(stunAttr::unknownAttributes));
        EXPECT_EQ(r->find(stunAttr::unknownAttributes)->value, std::string("\x7f\xff", 2));
      }
    }
    std::size_t mark = sent.size();
    runFor(2s);
    EXPECT_TRUE(sentTo(phoneNat, mark).empty());
    EXPECT_FALSE(agent->selected());
  }
}

// An unanswered check is sent again at doubling intervals (capped) until its last send, always the same
// request; an IPv6 candidate goes out from the IPv6 socket only.
TEST_F(IceAgent, UnansweredChecksAreRetransmittedThenGiveUp) {
  auto lost4 = addr("192.168.1.30", 40001);
  auto lost6 = addr("2001:db8::30", 40002);
  agent->addRemote(hostCandidate(lost4, 65535));
  agent->addRemote(hostCandidate(lost6, 65535));
  auto t0 = now;
  std::vector<std::chrono::milliseconds> at4;
  std::vector<std::string> datagrams4;
  int sends6 = 0;
  for (int guard = 0; guard < 1000; ++guard) {
    now = std::max(now, agent->nextTick());
    if (now > t0 + 20s) break;
    for (const auto& o : agent->tick(now)) {
      if (o.to == lost4) {
        EXPECT_EQ(o.socket, 0);
        at4.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(now - t0));
        datagrams4.push_back(o.datagram);
      } else {
        EXPECT_EQ(o.to, lost6);
        EXPECT_EQ(o.socket, 1);
        ++sends6;
      }
    }
  }
  const std::vector<std::chrono::milliseconds> want = {0ms, 250ms, 750ms, 1750ms, 3350ms, 4950ms, 6550ms};
  EXPECT_EQ(at4, want);
  for (const auto& d : datagrams4) EXPECT_EQ(d, datagrams4.front());
  EXPECT_EQ(sends6, iceAgent::checkSends);
}

TEST_F(IceAgent, ChecksToTheOfferedCandidatesPacedApart) {
  auto a = addr("192.168.1.30", 40001), b = addr("192.168.1.31", 40001);
  agent->addRemote(hostCandidate(a, 65535));
  agent->addRemote(hostCandidate(b, 60000));
  auto t0 = now;
  std::vector<std::pair<std::chrono::milliseconds, netAddress>> firsts;
  for (int guard = 0; guard < 100 && firsts.size() < 2; ++guard) {
    now = std::max(now, agent->nextTick());
    for (const auto& o : agent->tick(now))
      firsts.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(now - t0), o.to});
  }
  ASSERT_EQ(firsts.size(), 2u);
  EXPECT_EQ(firsts[0].first, 0ms);
  EXPECT_EQ(firsts[0].second, a);  // the higher priority first
  EXPECT_EQ(firsts[1].first, 50ms);
  EXPECT_EQ(firsts[1].second, b);
}

// A check of ours that the phone answers makes the pair valid: its nomination then connects at once.
TEST_F(IceAgent, OfferedCandidateAnsweredThenNominated) {
  auto offered = addr("192.168.1.30", 40001);
  reachable.insert(offered.text());
  agent->addRemote(hostCandidate(offered, 65535));
  runFor(100ms);
  ASSERT_FALSE(sentTo(offered).empty());
  EXPECT_EQ(agent->state(), iceState::checking);
  fromPhone(phone.check(true), offered);
  ASSERT_TRUE(agent->selected());
  EXPECT_EQ(agent->selected()->remote, offered);
  EXPECT_EQ(agent->state(), iceState::connected);
}

// The phone moves the route by nominating another pair.
TEST_F(IceAgent, ALaterNominationMovesTheRoute) {
  auto other = addr("198.51.100.8", 40010);
  reachable.insert(other.text());
  fromPhone(phone.check(true), phoneNat);
  ASSERT_TRUE(agent->selected());
  EXPECT_EQ(agent->selected()->remote, phoneNat);
  runFor(500ms);
  fromPhone(phone.check(true, flaw::none, {4, 4}), other);
  ASSERT_TRUE(agent->selected());
  EXPECT_EQ(agent->selected()->remote, other);
  EXPECT_EQ(agent->state(), iceState::connected);
}

// Answers to the keep-alives count only when they come back the way the request went, signed by the phone and
// for a request the agent sent.
TEST_F(IceAgent, ForgedKeepAliveAnswersAreNoConsent) {
  struct Case {
    const char* name;
    netAddress from;
    std::string pwd;
    bool sameTransaction;
  };
  const Case cases[] = {
      {"from another address", addr("198.51.100.99", 40000), "phonePasswordPhonePass12", true},
      {"signed with another password", addr("198.51.100.7", 40000), "notThePhonesPassword00", true},
      {"for no request of ours", addr("198.51.100.7", 40000), "phonePasswordPhonePass12", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make();
    sent.clear();
    phoneAnswers = false;
    fromPhone(phone.check(true), phoneNat);
    ASSERT_EQ(agent->state(), iceState::connected);
    for (int ms = 0; ms < 6000; ms += 10) {
      std::size_t mark = sent.size();
      runFor(10ms);
      for (std::size_t i = mark; i < sent.size(); ++i) {
        auto req = parseStun(sent[i].datagram);
        if (!req || req->cls != stunClass::request) continue;
        stunMessage r;
        r.cls = stunClass::success;
        r.transaction = req->transaction;
        if (!c.sameTransaction) r.transaction[0] ^= 0xff;
        r.add(stunAttr::xorMappedAddress, xorAddressValue(phoneSeesV4, r.transaction));
        agent->onStun(0, c.from, buildStun(r, std::string_view(c.pwd), true), now);
      }
    }
    EXPECT_EQ(agent->state(), iceState::disconnected);
  }
}

// Both sides claiming to be controlled: the larger tie-breaker keeps the role. A phone with the smaller one is
// told 487 (signed); against a larger one the agent takes the controlling role, checks as such and nominates
// the first pair that works.
TEST_F(IceAgent, RoleConflictWithAControlledPhone) {
  phone.claimControlled = true;
  phone.tieBreaker = hostTieBreaker - 1;
  auto outs = fromPhone(phone.check(false), phoneNat);
  ASSERT_EQ(outs.size(), 1u);
  auto r = parseStun(outs[0].datagram);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cls, stunClass::error);
  EXPECT_EQ(errorCodeOf(*r), 487);
  EXPECT_TRUE(stunIntegrityOk(outs[0].datagram, *r, phone.host.pwd));

  make();
  sent.clear();
  phone.tieBreaker = hostTieBreaker + 1;
  outs = fromPhone(phone.check(false), phoneNat);
  ASSERT_EQ(outs.size(), 1u);
  EXPECT_EQ(parseStun(outs[0].datagram)->cls, stunClass::success);
  runFor(500ms);
  auto checks = sentTo(phoneNat);
  ASSERT_GE(checks.size(), 3u);  // the answer, the check, the nominating check
  bool nominated = false;
  for (std::size_t i = 1; i < checks.size(); ++i) {
    if (checks[i].cls != stunClass::request) continue;
    EXPECT_TRUE(checks[i].has(stunAttr::iceControlling));
    EXPECT_FALSE(checks[i].has(stunAttr::iceControlled));
    nominated = nominated || checks[i].has(stunAttr::useCandidate);
  }
  EXPECT_TRUE(nominated);
  ASSERT_TRUE(agent->selected());
  EXPECT_EQ(agent->selected()->remote, phoneNat);
  EXPECT_EQ(agent->state(), iceState::connected);
}

// A 487 to our check: the peer (controlled too, with the larger tie-breaker) kept the role we claimed, so the
// agent takes the other one and asks again in a new transaction.
TEST_F(IceAgent, RoleConflictAnsweredToOurCheck) {
  auto offered = addr("192.168.1.30", 40001);
  agent->addRemote(hostCandidate(offered, 65535));
  runFor(10ms);
  auto checks = sentTo(offered);
  ASSERT_EQ(checks.size(), 1u);
  ASSERT_TRUE(checks[0].has(stunAttr::iceControlled));
  stunMessage e;
  e.cls = stunClass::error;
  e.transaction = checks[0].transaction;
  e.add(stunAttr::errorCode, errorCodeValue(487, "Role Conflict"));
  agent->onStun(0, offered, buildStun(e, std::string_view(phone.own.pwd), true), now);
  runFor(60ms);
  auto again = sentTo(offered);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_NE(again[1].transaction, again[0].transaction);
  EXPECT_TRUE(again[1].has(stunAttr::iceControlling));
}

TEST_F(IceAgent, StateNames) {
  EXPECT_EQ(iceStateName(iceState::checking), "checking");
  EXPECT_EQ(iceStateName(iceState::connected), "connected");
  EXPECT_EQ(iceStateName(iceState::disconnected), "disconnected");
  EXPECT_EQ(iceStateName(iceState::failed), "failed");
}

}  // namespace
}  // namespace host::webrtc::testing
