#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "webrtc/ice/fake_phone.h"
#include "webrtc/ice/ice_agent.h"

namespace host::webrtc::testing {

using namespace std::chrono_literals;

inline netAddress addr(std::string_view ip, std::uint16_t port) { return *netAddress::parse(ip, port); }

// The agent on a PC with an IPv4 socket (0, with its server-reflexive candidate) and an IPv6 one (1), a phone
// behind a NAT, and a network the test drives: what the agent sends reaches the phone only at the addresses
// in `reachable`, and the phone answers from where it was reached while `phoneAnswers`. Time is simulated.
class IceAgentFixture : public ::testing::Test {
 protected:
  static constexpr std::uint64_t hostTieBreaker = 0x7000000000000000;
  const netAddress hostV4 = addr("192.168.1.20", 50000);
  const netAddress hostV6 = addr("2001:db8::20", 50001);
  const netAddress phoneNat = addr("198.51.100.7", 40000);  // where the phone's checks come from

  void SetUp() override { make(); }

  void make(iceTimes t = {}) {
    std::vector<iceLocal> locals = {
        {0, hostCandidate(hostV4, 65535)},
        {0, srflxCandidate(addr("203.0.113.9", 61234), hostV4, 65535)},
        {1, hostCandidate(hostV6, 65000)},
    };
    agent = std::make_unique<iceAgent>(phone.host, phone.own, locals, t, hostTieBreaker);
  }

  // The agent's datagrams go out; the phone answers those it gets.
  void deliver(std::vector<iceOut> outs) {
    while (!outs.empty()) {
      std::vector<iceOut> next;
      for (auto& o : outs) {
        sent.push_back(o);
        if (!phoneAnswers || !reachable.count(o.to.text())) continue;
        if (auto a = phone.answer(o.datagram, o.socket == 0 ? phoneSeesV4 : hostV6)) {
          auto more = agent->onStun(o.socket, o.to, *a, now);
          next.insert(next.end(), more.begin(), more.end());
        }
      }
      outs = std::move(next);
    }
  }

  // A datagram from the phone; gives the agent's immediate replies (also delivered as usual).
  std::vector<iceOut> fromPhone(const std::string& datagram, const netAddress& from, int socket = 0) {
    auto outs = agent->onStun(socket, from, datagram, now);
    deliver(outs);
    return outs;
  }

  // Runs the agent's timer until `until`, as the peer's loop does.
  void runFor(std::chrono::milliseconds span) {
    auto until = now + span;
    for (int guard = 0; guard < 100000; ++guard) {
      auto at = std::max(now, agent->nextTick());
      if (at > until) break;
      now = at;
      deliver(agent->tick(now));
    }
    now = until;
    deliver(agent->tick(now));
  }

  // What the agent sent to `to` since `from` (an index into `sent`).
  std::vector<stunMessage> sentTo(const netAddress& to, std::size_t from = 0) const {
    std::vector<stunMessage> out;
    for (std::size_t i = from; i < sent.size(); ++i)
      if (sent[i].to == to) out.push_back(*parseStun(sent[i].datagram));
    return out;
  }

  fakePhone phone;
  std::unique_ptr<iceAgent> agent;
  rtcClock::time_point now = rtcClock::time_point{} + 100h;
  bool phoneAnswers = true;
  std::set<std::string> reachable = {phoneNat.text()};
  netAddress phoneSeesV4 = addr("203.0.113.9", 61234);  // the PC's NAT mapping, as the phone sees it
  std::vector<iceOut> sent;
};

}  // namespace host::webrtc::testing
