#include "webrtc/peer/peer_gather.h"

#include <algorithm>

#include "webrtc/ice/srflx_request.h"
#include "webrtc/peer/peer_address.h"
#include "webrtc/peer/stun_url.h"

namespace host::webrtc {

namespace {

using namespace std::chrono_literals;

struct srflxProbe {
  int socket;
  netAddress base;
  std::uint32_t localPreference;
  srflxRequest request = makeSrflxRequest();
};

// Asks the server from every socket of its family until one answers, with retransmissions (RFC 8489's
// doubling, from 250 ms), until deadline.
std::optional<iceLocal> askStunServer(net::udpSockets& sockets, std::vector<srflxProbe>& probes,
                                      const net::udpEndpoint& server, rtcClock::time_point deadline) {
  std::string buf;
  net::udpEndpoint from;
  auto nextSend = rtcClock::now();
  auto gap = 250ms;
  while (rtcClock::now() < deadline) {
    if (rtcClock::now() >= nextSend) {
      for (const srflxProbe& p : probes) sockets.sendTo(p.socket, p.request.datagram, server);
      nextSend = rtcClock::now() + gap;
      gap *= 2;
    }
    sockets.waitUntil(std::min(nextSend, deadline));
    for (const srflxProbe& p : probes) {
      while (sockets.receive(p.socket, buf, from)) {
        if (!(from == server)) continue;
        auto mapped = srflxAnswer(p.request, buf);
        if (!mapped) continue;
        if (*mapped == p.base) return std::nullopt;  // no NAT between us and the server: nothing to add
        return iceLocal{p.socket, srflxCandidate(*mapped, p.base, p.localPreference)};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

Result<std::vector<iceLocal>> gatherCandidates(net::udpSockets& sockets,
                                               const std::vector<platform::interfaceAddress>& addresses,
                                               const rtcIceSettings& ice, rtcClock::time_point start) {
  std::vector<iceLocal> locals;
  std::uint32_t preference = 65535;
  for (const platform::interfaceAddress& a : addresses) {
    auto opened = sockets.open(toUdp(a, 0));
    if (!opened.ok()) continue;  // an address that went away meanwhile, or IPv6 turned off
    locals.push_back({opened.value, hostCandidate(fromUdp(sockets.local(opened.value)), preference)});
    preference = preference > 1024 ? preference - 1024 : 1;
  }
  if (locals.empty()) return fail<std::vector<iceLocal>>(Error("沒有可用的網路位址"));

  auto server = firstStunServer(ice.stunUrls);
  const auto deadline = start + ice.gatherLimit;
  auto now = rtcClock::now();
  if (!server || now >= deadline) return {locals, {}};
  auto resolveWait = std::min<std::chrono::milliseconds>(
      kStunResolveWait, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
  std::vector<srflxProbe> probes;
  net::udpEndpoint target;
  for (const net::udpEndpoint& found : net::resolveUdp(server->host, server->port, resolveWait)) {
    for (const iceLocal& l : locals)
      if (l.candidate.addr.v6 == found.v6)
        probes.push_back({l.socket, l.candidate.addr, (l.candidate.priority >> 8) & 0xffff});
    if (!probes.empty()) {
      target = found;
      break;
    }
  }
  if (probes.empty()) return {locals, {}};
  if (auto srflx = askStunServer(sockets, probes, target, std::min(deadline, rtcClock::now() + kStunWait)))
    locals.push_back(*srflx);
  return {locals, {}};
}

}  // namespace host::webrtc
