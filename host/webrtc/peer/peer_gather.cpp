/*
 * Opens one UDP socket per local address, then asks a STUN server how those sockets look from
 * outside, and turns both results into local ICE candidates. The probes point into the list of
 * opened sockets, so an answer is stored directly in the entry that gatherLocals() later reads.
 * STUN is optional: when it fails, the host addresses still make a result.
 */
#include "webrtc/peer/peer_gather.h"

#include <algorithm>

#include "webrtc/ice/ice_gathering.h"
#include "webrtc/ice/srflx_request.h"
#include "webrtc/peer/peer_address.h"

namespace host::webrtc {

namespace {

using namespace std::chrono_literals;

// The pointer refers to an element of the caller's vector, which must not grow while probes exist.
struct srflxProbe {
  iceSocketAddress* socket;
  srflxRequest request = makeSrflxRequest();
};

std::optional<stunServer> firstStunServer(const std::vector<std::string>& urls) {
  for (const std::string& url : urls)
    if (auto s = parseStunUrl(url)) return s;
  return std::nullopt;
}

// Asks the server from every socket of its family until one answers, with retransmissions (RFC 8489's
// doubling, from 250 ms), until deadline; the first answer is the mapping of its socket.
void askStunServer(net::udpSockets& sockets, std::vector<srflxProbe>& probes, const net::udpEndpoint& server,
                   rtcClock::time_point deadline) {
  std::string buf;
  net::udpEndpoint from;
  auto nextSend = rtcClock::now();
  auto gap = 250ms;
  while (rtcClock::now() < deadline) {
    if (rtcClock::now() >= nextSend) {
      // Every resend repeats the same datagram, so a late answer to an earlier one still belongs
      // to p.request. With a 2000 ms window the sends fall at 0, 250, 750 and 1750 ms.
      for (const srflxProbe& p : probes) sockets.sendTo(p.socket->socket, p.request.datagram, server);
      nextSend = rtcClock::now() + gap;
      gap *= 2;
    }
    sockets.waitUntil(std::min(nextSend, deadline));
    for (const srflxProbe& p : probes) {
      while (sockets.receive(p.socket->socket, buf, from)) {
        // Datagrams from other senders are read and discarded, so they cannot be taken for the
        // mapping.
        if (!(from == server)) continue;
        if (auto mapped = srflxAnswer(p.request, buf)) {
          p.socket->mapped = mapped;
          return;
        }
      }
    }
  }
}

}  // namespace

Result<std::vector<iceLocal>> gatherCandidates(net::udpSockets& sockets,
                                               const std::vector<platform::interfaceAddress>& addresses,
                                               const rtcIceSettings& ice, rtcClock::time_point start) {
  std::vector<iceSocketAddress> opened;
  for (const platform::interfaceAddress& a : addresses) {
    auto s = sockets.open(toUdp(a, 0));
    if (!s.ok()) continue;  // an address that went away meanwhile, or IPv6 turned off
    // Port 0 let the system choose, so the real port has to be read back from the socket.
    opened.push_back({s.value, fromUdp(sockets.local(s.value)), std::nullopt});
  }
  if (opened.empty()) return fail<std::vector<iceLocal>>(Error("沒有可用的網路位址"));

  auto server = firstStunServer(ice.stunUrls);
  const auto deadline = start + ice.gatherLimit;
  auto now = rtcClock::now();
  if (server && now < deadline) {
    // With 300 ms left before the deadline, the lookup gets 300 ms instead of its usual second.
    auto resolveWait = std::min<std::chrono::milliseconds>(
        kStunResolveWait, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    for (const net::udpEndpoint& found : net::resolveUdp(server->host, server->port, resolveWait)) {
      std::vector<srflxProbe> probes;
      for (iceSocketAddress& s : opened)
        if (s.local.v6 == found.v6) probes.push_back({&s});
      if (probes.empty()) continue;
      askStunServer(sockets, probes, found, std::min(deadline, rtcClock::now() + kStunWait));
      // Only the first resolved address whose family has a socket is asked, even if it stays
      // silent.
      break;
    }
  }
  return {gatherLocals(opened), {}};
}

}  // namespace host::webrtc
