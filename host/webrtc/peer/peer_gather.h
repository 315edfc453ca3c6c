#pragma once

#include <vector>

#include "base/error.h"
#include "net/udp_socket.h"
#include "platform/local_addresses.h"
#include "webrtc/ice/ice_agent.h"
#include "webrtc/rtc_stack.h"

namespace host::webrtc {

// A silent STUN server costs the answer this much at most (within the gathering limit); its name gets a
// part of it.
constexpr std::chrono::milliseconds kStunWait{2000};
constexpr std::chrono::milliseconds kStunResolveWait{1000};

// One UDP socket on each address with its host candidate, and the server-reflexive candidate of the first
// socket the first STUN server of ice.stunUrls answers before ice.gatherLimit has passed since start (none when
// it is silent, unknown or says what a host candidate already says). An error only when no socket opened.
Result<std::vector<iceLocal>> gatherCandidates(net::udpSockets& sockets,
                                               const std::vector<platform::interfaceAddress>& addresses,
                                               const rtcIceSettings& ice, rtcClock::time_point start);

}  // namespace host::webrtc
