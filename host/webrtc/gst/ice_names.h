#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace host::webrtc::gst {

// libnice takes one STUN server, as "stun://host:port": the first usable "stun:host:port" URL, or empty.
std::string stunServerUri(const std::vector<std::string>& urls);

// webrtcbin's peer-connection state (GstWebRTCPeerConnectionState) by the names the seam uses; empty for a
// value it does not know.
std::string_view connectionStateName(int state);

}  // namespace host::webrtc::gst
