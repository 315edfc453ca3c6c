#include "webrtc/ice/ice_agent.h"

#include <algorithm>

#include "platform/random.h"
#include "webrtc/stun/stun_attributes.h"

namespace host::webrtc {

namespace {

stunTransaction freshTransaction() {
  stunTransaction t{};
  auto random = platform::randomBytes(t.size());
  for (std::size_t i = 0; i < t.size() && i < random.value.size(); ++i) t[i] = static_cast<std::uint8_t>(random.value[i]);
  return t;
}

// The attributes a request may carry that we understand; any other below 0x8000 must be understood to be
// answered at all (RFC 8489's comprehension-required range).
bool understood(std::uint16_t type) {
  switch (type) {
    case stunAttr::mappedAddress:
    case stunAttr::username:
    case stunAttr::messageIntegrity:
    case stunAttr::errorCode:
    case stunAttr::unknownAttributes:
    case stunAttr::xorMappedAddress:
    case stunAttr::priority:
    case stunAttr::useCandidate:
      return true;
    default:
      return type >= 0x8000;
  }
}

std::uint32_t localPreference(const iceCandidate& c) { return c.priority >> 8 & 0xffff; }

}  // namespace

std::string_view iceStateName(iceState s) {
  switch (s) {
    case iceState::checking:
      return "checking";
    case iceState::connected:
      return "connected";
    case iceState::disconnected:
      return "disconnected";
    case iceState::failed:
      return "failed";
  }
  return "failed";
}

iceAgent::iceAgent(iceCredentials local, iceCredentials remote, std::vector<iceLocal> locals, iceTimes times,
                   std::uint64_t tieBreaker)
    : local_(std::move(local)),
      remote_(std::move(remote)),
      locals_(std::move(locals)),
      times_(times),
      tieBreaker_(tieBreaker),
      random_(tieBreaker | 1) {}

const iceLocal* iceAgent::localOn(int socket) const {
  // The host candidate is the base of the socket's others (its srflx one sends from the same socket).
  const iceLocal* any = nullptr;
  for (const auto& l : locals_) {
    if (l.socket != socket) continue;
    if (l.candidate.type == "host") return &l;
    if (!any) any = &l;
  }
  return any;
}

std::uint64_t iceAgent::pairPriority(std::uint32_t localPriority, std::uint32_t remotePriority) const {
  // RFC 8445 6.1.2.3: G is the controlling side's candidate, D the controlled one's.
  std::uint64_t g = controlling_ ? localPriority : remotePriority;
  std::uint64_t d = controlling_ ? remotePriority : localPriority;
  return (std::min(g, d) << 32) + 2 * std::max(g, d) + (g > d ? 1 : 0);
}

std::optional<std::size_t> iceAgent::findPair(int socket, const netAddress& remote) const {
  for (std::size_t i = 0; i < pairs_.size(); ++i)
    if (pairs_[i].socket == socket && pairs_[i].remote == remote) return i;
  return std::nullopt;
}

std::optional<std::size_t> iceAgent::addPair(int socket, const netAddress& remote, std::uint32_t remotePriority) {
  if (auto found = findPair(socket, remote)) return found;
  const iceLocal* l = localOn(socket);
  if (!l || pairs_.size() >= maxPairs) return std::nullopt;
  pair p;
  p.socket = socket;
  p.remote = remote;
  p.localPriority = l->candidate.priority;
  p.remotePriority = remotePriority;
  p.priority = pairPriority(p.localPriority, p.remotePriority);
  pairs_.push_back(p);
  return pairs_.size() - 1;
}

void iceAgent::addRemoteAddress(const netAddress& addr, std::uint32_t priority) {
  for (const auto& r : remotes_)
    if (r.addr == addr) return;
  if (remotes_.size() >= maxRemotes) return;
  remotes_.push_back({addr, priority});
  // One pair per socket of the same family: a socket's srflx candidate checks from its base.
  std::vector<int> sockets;
  for (const auto& l : locals_)
    if (l.candidate.addr.v6 == addr.v6 && std::find(sockets.begin(), sockets.end(), l.socket) == sockets.end())
      sockets.push_back(l.socket);
  for (int s : sockets) addPair(s, addr, priority);
}

void iceAgent::addRemote(const iceCandidate& c) {
  if (c.component != 1 || c.addr.port == 0) return;
  addRemoteAddress(c.addr, c.priority);
}

void iceAgent::startClock(rtcClock::time_point now) {
  if (start_) return;
  start_ = now;
  nextCheckAt_ = now;
}

rtcClock::time_point iceAgent::nextConsent(rtcClock::time_point from) {
  // RFC 7675: spread the keep-alives over 0.8..1.2 of the interval, so that they never line up in step.
  random_ ^= random_ << 13;
  random_ ^= random_ >> 7;
  random_ ^= random_ << 17;
  auto span = times_.keepAlive.count();
  auto jitter = span > 0 ? static_cast<long long>(random_ % static_cast<std::uint64_t>(span * 2 / 5 + 1)) : 0;
  return from + std::chrono::milliseconds(span * 4 / 5 + jitter);
}

std::optional<iceAgent::route> iceAgent::selected() const {
  if (!selected_) return std::nullopt;
  return route{pairs_[*selected_].socket, pairs_[*selected_].remote};
}

iceOut iceAgent::errorResponse(int socket, const netAddress& to, const stunMessage& req, int code,
                               std::string_view reason, bool sign, std::string unknown) const {
  stunMessage m;
  m.method = req.method;
  m.cls = stunClass::error;
  m.transaction = req.transaction;
  m.add(stunAttr::errorCode, errorCodeValue(code, reason));
  if (!unknown.empty()) m.add(stunAttr::unknownAttributes, std::move(unknown));
  std::optional<std::string_view> key;
  if (sign) key = local_.pwd;
  return {socket, to, buildStun(m, key, true)};
}

void iceAgent::trigger(std::size_t pairIndex, bool nominating) {
  for (const auto& t : triggered_)
    if (t.first == pairIndex && t.second == nominating) return;
  triggered_.emplace_back(pairIndex, nominating);
}

void iceAgent::switchRole() {
  controlling_ = !controlling_;
  // The pairs' order depends on which side is controlling.
  for (auto& p : pairs_) p.priority = pairPriority(p.localPriority, p.remotePriority);
}

void iceAgent::nominate(std::size_t pairIndex) {
  pair& p = pairs_[pairIndex];
  p.nominated = true;
  p.nominatedAt = ++nominations_;
}

std::vector<iceOut> iceAgent::onStun(int socket, const netAddress& from, std::string_view datagram,
                                     rtcClock::time_point now) {
  startClock(now);
  std::vector<iceOut> out;
  if (state_ == iceState::failed || !localOn(socket)) return out;
  auto m = parseStun(datagram);
  if (!m || m->method != stunBinding) return out;
  // Every ICE message carries a fingerprint; one without a right one is someone else's traffic.
  if (!stunFingerprintOk(datagram, *m)) return out;
  if (m->cls == stunClass::request) {
    out = onRequest(socket, from, datagram, *m);
  } else if (m->cls == stunClass::success || m->cls == stunClass::error) {
    onResponse(socket, from, datagram, *m, now);
  }
  updateState(now);
  return out;
}

std::vector<iceOut> iceAgent::onRequest(int socket, const netAddress& from, std::string_view datagram,
                                        const stunMessage& m) {
  // RFC 8489 9.1.3: a request without the credentials is a bad request, wrong credentials are unauthorised
  // (neither answer can be signed).
  const stunAttribute* user = m.find(stunAttr::username);
  if (!user || !m.integrityAt) return {errorResponse(socket, from, m, 400, "Bad Request", false)};
  std::string want = local_.ufrag + ":";
  bool userOk = remote_.ufrag.empty() ? user->value.substr(0, want.size()) == want && user->value.size() > want.size()
                                      : user->value == want + remote_.ufrag;
  if (!userOk || !stunIntegrityOk(datagram, m, local_.pwd))
    return {errorResponse(socket, from, m, 401, "Unauthorized", false)};

  std::string unknown;
  for (const auto& a : m.attributes)
    if (!understood(a.type)) unknown += u32Value(a.type).substr(2);
  if (!unknown.empty()) return {errorResponse(socket, from, m, 420, "Unknown Attribute", true, unknown)};
  auto priority = m.find(stunAttr::priority) ? readU32(m.find(stunAttr::priority)->value) : std::nullopt;
  if (!priority) return {errorResponse(socket, from, m, 400, "Bad Request", true)};

  // RFC 8445 7.3.1.1: both sides claiming the same role. The larger tie-breaker keeps its role; we are
  // controlled unless a controlled peer's tie-breaker beats ours.
  const stunAttribute* theirRole = m.find(controlling_ ? stunAttr::iceControlling : stunAttr::iceControlled);
  if (theirRole) {
    auto theirs = readU64(theirRole->value);
    if (!theirs) return {errorResponse(socket, from, m, 400, "Bad Request", true)};
    if (tieBreaker_ >= *theirs) return {errorResponse(socket, from, m, 487, "Role Conflict", true)};
    switchRole();
  }

  stunMessage r;
  r.cls = stunClass::success;
  r.transaction = m.transaction;
  r.add(stunAttr::xorMappedAddress, xorAddressValue(from, m.transaction));
  std::vector<iceOut> out{{socket, from, buildStun(r, std::string_view(local_.pwd), true)}};

  // An address the offer did not name (a browser's hidden host address, a NAT's mapping): peer-reflexive.
  addRemoteAddress(from, *priority);
  auto index = findPair(socket, from);
  if (!index) index = addPair(socket, from, *priority);
  if (!index) return out;
  pair& p = pairs_[*index];
  p.valid = true;
  // A triggered check confirms the path our way too and opens our side's NAT to it.
  if (p.state == pairState::waiting || p.state == pairState::failed) {
    p.state = pairState::waiting;
    trigger(*index);
  }
  if (!controlling_ && m.has(stunAttr::useCandidate)) nominate(*index);
  return out;
}

void iceAgent::onResponse(int socket, const netAddress& from, std::string_view datagram, const stunMessage& m,
                          rtcClock::time_point now) {
  auto t = std::find_if(transactions_.begin(), transactions_.end(),
                        [&](const transaction& x) { return x.id == m.transaction; });
  if (t == transactions_.end()) return;
  std::size_t index = t->pair;
  pair& p = pairs_[index];
  // Answers come back the way the request went (RFC 8445 7.2.5.2.1), and only the peer can sign them.
  if (socket != p.socket || !(from == p.remote) || !stunIntegrityOk(datagram, m, remote_.pwd)) return;
  transaction done = *t;
  transactions_.erase(t);
  if (m.cls == stunClass::error) {
    auto code = m.find(stunAttr::errorCode) ? readErrorCode(m.find(stunAttr::errorCode)->value) : std::nullopt;
    if (code == 487) {
      // The peer kept the role we claimed: take the other one and ask again.
      if (done.controlling == controlling_) switchRole();
      if (!done.consent) {
        p.state = pairState::waiting;
        trigger(index, controlling_ && done.nominating);
      }
    } else if (!done.consent && p.state == pairState::inProgress) {
      p.state = pairState::failed;
    }
    return;
  }
  const stunAttribute* mapped = m.find(stunAttr::xorMappedAddress);
  if (!mapped || !readXorAddress(mapped->value, m.transaction)) return;
  if (!done.consent) p.state = pairState::succeeded;
  p.valid = true;
  if (done.nominating && controlling_) nominate(index);
  if (selected_ == index) lastConsent_ = now;
  // As the controlling side (after losing a role conflict), the first pair that works is the one we nominate.
  if (controlling_ && !done.nominating) {
    bool any = std::any_of(pairs_.begin(), pairs_.end(), [](const pair& x) { return x.nominated; });
    if (!any) trigger(index, true);
  }
}

iceOut iceAgent::sendCheck(std::size_t index, bool consent, bool nominating, rtcClock::time_point now) {
  pair& p = pairs_[index];
  const iceLocal* l = localOn(p.socket);
  stunMessage m;
  m.transaction = freshTransaction();
  m.add(stunAttr::username, remote_.ufrag + ":" + local_.ufrag);
  // The priority a peer-reflexive candidate of ours would have, should the peer learn one from this check.
  m.add(stunAttr::priority, u32Value(icePriority(iceTypePrflx, l ? localPreference(l->candidate) : 0)));
  m.add(controlling_ ? stunAttr::iceControlling : stunAttr::iceControlled, u64Value(tieBreaker_));
  if (nominating) m.add(stunAttr::useCandidate, "");
  transaction t;
  t.id = m.transaction;
  t.pair = index;
  t.datagram = buildStun(m, std::string_view(remote_.pwd), true);
  t.resendAt = consent ? now + times_.failedAfter : now + firstRetransmit;
  t.consent = consent;
  t.nominating = nominating;
  t.controlling = controlling_;
  if (!consent) p.state = pairState::inProgress;
  // One check in flight per pair, and a bounded set of keep-alives awaiting answers.
  auto isConsent = [](const transaction& x) { return x.consent; };
  if (!consent) {
    auto samePair = [&](const transaction& x) { return !x.consent && x.pair == index; };
    transactions_.erase(std::remove_if(transactions_.begin(), transactions_.end(), samePair), transactions_.end());
  } else if (std::count_if(transactions_.begin(), transactions_.end(), isConsent) >= 8) {
    transactions_.erase(std::find_if(transactions_.begin(), transactions_.end(), isConsent));
  }
  transactions_.push_back(t);
  return {p.socket, p.remote, t.datagram};
}

std::vector<iceOut> iceAgent::tick(rtcClock::time_point now) {
  startClock(now);
  std::vector<iceOut> out;
  if (state_ == iceState::failed) return out;

  // Retransmissions, doubling up to the longest; a check unanswered after its last send has failed.
  for (std::size_t i = 0; i < transactions_.size();) {
    transaction& t = transactions_[i];
    if (now < t.resendAt) {
      ++i;
      continue;
    }
    if (t.consent || t.sends >= checkSends) {
      if (!t.consent && pairs_[t.pair].state == pairState::inProgress) pairs_[t.pair].state = pairState::failed;
      transactions_.erase(transactions_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    auto wait = std::min<std::chrono::milliseconds>(firstRetransmit * (1 << t.sends), longestRetransmit);
    ++t.sends;
    t.resendAt = now + wait;
    out.push_back({pairs_[t.pair].socket, pairs_[t.pair].remote, t.datagram});
    ++i;
  }

  // One new check per interval: a triggered one first, else the best pair not tried yet.
  if (now >= nextCheckAt_) {
    std::optional<std::pair<std::size_t, bool>> next;
    while (!triggered_.empty() && !next) {
      auto candidate = triggered_.front();
      triggered_.pop_front();
      if (pairs_[candidate.first].state != pairState::inProgress || candidate.second) next = candidate;
    }
    if (!next) {
      std::optional<std::size_t> best;
      for (std::size_t i = 0; i < pairs_.size(); ++i)
        if (pairs_[i].state == pairState::waiting && (!best || pairs_[i].priority > pairs_[*best].priority)) best = i;
      if (best) next = std::pair{*best, false};
    }
    if (next) {
      out.push_back(sendCheck(next->first, false, next->second, now));
      nextCheckAt_ = now + checkInterval;
    }
  }

  // Consent freshness on the route in use.
  if (selected_ && now >= nextConsentAt_) {
    out.push_back(sendCheck(*selected_, true, false, now));
    nextConsentAt_ = nextConsent(now);
  }
  updateState(now);
  return out;
}

void iceAgent::updateState(rtcClock::time_point now) {
  if (state_ == iceState::failed) return;
  // The route: the latest nomination of a pair known to work.
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < pairs_.size(); ++i)
    if (pairs_[i].nominated && pairs_[i].valid && (!best || pairs_[i].nominatedAt > pairs_[*best].nominatedAt))
      best = i;
  if (best != selected_ && best) {
    selected_ = best;
    // The nominating check itself is the newest sign of consent; the first keep-alive follows one interval on.
    lastConsent_ = now;
    nextConsentAt_ = nextConsent(now);
  }
  if (!selected_) {
    if (start_ && now - *start_ >= times_.failedAfter) state_ = iceState::failed;
    return;
  }
  auto quiet = now - lastConsent_;
  if (quiet >= times_.failedAfter)
    state_ = iceState::failed;
  else if (quiet >= times_.disconnectedAfter)
    state_ = iceState::disconnected;
  else
    state_ = iceState::connected;
  if (state_ == iceState::failed) {
    triggered_.clear();
    transactions_.clear();
  }
}

rtcClock::time_point iceAgent::nextTick() const {
  if (state_ == iceState::failed) return rtcClock::time_point::max();
  if (!start_) return rtcClock::time_point{};  // long past, yet safe to subtract from
  rtcClock::time_point next = rtcClock::time_point::max();
  bool checksLeft = !triggered_.empty() ||
                    std::any_of(pairs_.begin(), pairs_.end(), [](const pair& p) { return p.state == pairState::waiting; });
  if (checksLeft) next = std::min(next, nextCheckAt_);
  for (const auto& t : transactions_) next = std::min(next, t.resendAt);
  if (selected_) {
    next = std::min(next, nextConsentAt_);
    next = std::min(next, lastConsent_ + (state_ == iceState::connected ? times_.disconnectedAfter : times_.failedAfter));
  } else {
    next = std::min(next, *start_ + times_.failedAfter);
  }
  return next;
}

}  // namespace host::webrtc
