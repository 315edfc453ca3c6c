#pragma once

#include "net/udp_socket.h"
#include "platform/local_addresses.h"
#include "webrtc/ice/net_address.h"

namespace host::webrtc {

// The same address as ICE and as the sockets see it.
net::udpEndpoint toUdp(const netAddress& a);
netAddress fromUdp(const net::udpEndpoint& e);
net::udpEndpoint toUdp(const platform::interfaceAddress& a, std::uint16_t port);

}  // namespace host::webrtc
