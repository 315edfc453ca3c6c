/*
 * Translates between the host's plain settings and what GStreamer's WebRTC element works with: a
 * list of STUN URLs becomes one server URI, and a numeric connection state becomes a word. Both
 * functions keep no state and answer an empty string when nothing fits.
 */
#include "webrtc/gst/ice_names.h"

#include <gst/webrtc/webrtc.h>

#include "base/strings.h"

namespace host::webrtc::gst {

std::string stunServerUri(const std::vector<std::string>& urls) {
  for (const std::string& url : urls) {
    std::string_view rest = trimSpace(url);
    if (!startsWith(rest, "stun:")) continue;  // stuns: and turn: are not for libnice's one STUN server
    rest.remove_prefix(5);
    if (startsWith(rest, "//")) rest.remove_prefix(2);
    rest = rest.substr(0, rest.find('?'));
    if (rest.empty()) continue;
    std::string uri = "stun://" + std::string(rest);
    if (rest.find(':') == std::string_view::npos) uri += ":3478";  // the standard port, as browsers assume
    return uri;
  }
  return "";
}

std::string_view connectionStateName(int state) {
  switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return "new";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return "connecting";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return "connected";
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return "disconnected";
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return "failed";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return "closed";
  }
  return "";
}

}  // namespace host::webrtc::gst
