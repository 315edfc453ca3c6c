/*
 * Converts field by field between ICE addresses and socket endpoints; an interface address gets
 * its port from the caller.
 */
#include "webrtc/peer/peer_address.h"

namespace host::webrtc {

net::udpEndpoint toUdp(const netAddress& a) { return {a.v6, a.ip, a.port}; }

netAddress fromUdp(const net::udpEndpoint& e) {
  netAddress a;
  a.v6 = e.v6;
  a.ip = e.ip;
  a.port = e.port;
  return a;
}

net::udpEndpoint toUdp(const platform::interfaceAddress& a, std::uint16_t port) { return {a.v6, a.ip, port}; }

}  // namespace host::webrtc
