#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webrtc/ice/ice_candidate.h"
#include "webrtc/ice/net_address.h"
#include "webrtc/stun/stun_message.h"

namespace host::webrtc {

using rtcClock = std::chrono::steady_clock;

struct iceCredentials {
  std::string ufrag, pwd;
};
struct iceLocal {
  int socket;  // the caller's index of the UDP socket it is on
  iceCandidate candidate;
};
struct iceOut {
  int socket;
  netAddress to;
  std::string datagram;
};
enum class iceState { checking, connected, disconnected, failed };
std::string_view iceStateName(iceState);  // "checking", "connected", "disconnected", "failed"
struct iceTimes {
  std::chrono::milliseconds disconnectedAfter{5000}, failedAfter{15000}, keepAlive{2000};
};

// The controlled ICE agent of one component (RFC 8445, with RFC 7675's consent freshness): the phone's browser
// is the controlling side and nominates the route. Pure logic: the caller moves datagrams and time, and calls it
// from one thread (not thread-safe). Its clock starts at the first call.
class iceAgent {
 public:
  iceAgent(iceCredentials local, iceCredentials remote, std::vector<iceLocal> locals, iceTimes times,
           std::uint64_t tieBreaker);

  void addRemote(const iceCandidate& c);
  // A STUN datagram that arrived on local socket `socket` from `from`; gives what to send.
  std::vector<iceOut> onStun(int socket, const netAddress& from, std::string_view datagram, rtcClock::time_point now);
  std::vector<iceOut> tick(rtcClock::time_point now);  // checks, keep-alives, consent freshness, time-outs
  rtcClock::time_point nextTick() const;  // before the first call: at once; once failed: never
  iceState state() const { return state_; }
  struct route {
    int socket;
    netAddress remote;
  };
  std::optional<route> selected() const;  // the nominated pair: where DTLS and media go

  // Pacing and retransmission of checks.
  static constexpr std::chrono::milliseconds checkInterval{50}, firstRetransmit{250}, longestRetransmit{1600};
  static constexpr int checkSends = 7;
  // Bounds on what arbitrary senders can make it remember.
  static constexpr std::size_t maxRemotes = 64, maxPairs = 128;

 private:
  enum class pairState { waiting, inProgress, succeeded, failed };
  struct pair {
    int socket;
    netAddress remote;
    std::uint32_t localPriority = 0, remotePriority = 0;
    std::uint64_t priority = 0;  // the pair's, from both and the roles
    pairState state = pairState::waiting;
    bool valid = false;      // a check in either direction succeeded
    bool nominated = false;  // by the controlling side
    std::uint64_t nominatedAt = 0;  // order of nomination: a later one moves the route
  };
  struct remoteCandidate {
    netAddress addr;
    std::uint32_t priority;
  };
  struct transaction {
    stunTransaction id;
    std::size_t pair;
    std::string datagram;
    rtcClock::time_point resendAt;
    int sends = 1;
    bool consent = false;
    bool nominating = false;
    bool controlling = false;
  };

  const iceLocal* localOn(int socket) const;
  std::optional<std::size_t> findPair(int socket, const netAddress& remote) const;
  std::optional<std::size_t> addPair(int socket, const netAddress& remote, std::uint32_t remotePriority);
  void addRemoteAddress(const netAddress& addr, std::uint32_t priority);
  std::uint64_t pairPriority(std::uint32_t localPriority, std::uint32_t remotePriority) const;

  std::vector<iceOut> onRequest(int socket, const netAddress& from, std::string_view datagram, const stunMessage& m);
  void onResponse(int socket, const netAddress& from, std::string_view datagram, const stunMessage& m,
                  rtcClock::time_point now);
  iceOut errorResponse(int socket, const netAddress& to, const stunMessage& req, int code, std::string_view reason,
                       bool sign, std::string unknown = {}) const;
  iceOut sendCheck(std::size_t pairIndex, bool consent, bool nominating, rtcClock::time_point now);
  void trigger(std::size_t pairIndex, bool nominating = false);
  void nominate(std::size_t pairIndex);
  void switchRole();
  void updateState(rtcClock::time_point now);
  void startClock(rtcClock::time_point now);
  rtcClock::time_point nextConsent(rtcClock::time_point from);

  iceCredentials local_, remote_;
  std::vector<iceLocal> locals_;
  iceTimes times_;
  std::uint64_t tieBreaker_;
  bool controlling_ = false;  // after a role conflict we lost

  std::vector<remoteCandidate> remotes_;
  std::vector<pair> pairs_;
  std::deque<std::pair<std::size_t, bool>> triggered_;  // pair, nominating
  std::vector<transaction> transactions_;
  std::uint64_t nominations_ = 0;
  std::optional<std::size_t> selected_;

  std::optional<rtcClock::time_point> start_;
  rtcClock::time_point nextCheckAt_{}, nextConsentAt_{}, lastConsent_{};
  std::uint64_t random_;
  iceState state_ = iceState::checking;
};

}  // namespace host::webrtc
