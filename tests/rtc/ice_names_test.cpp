/*
 * Checks how a list of ICE server URLs is reduced to one STUN URI and how state numbers become
 * names, against fixed expected strings.
 */
#include "webrtc/gst/ice_names.h"

#include <gtest/gtest.h>

namespace host::webrtc::gst {
namespace {

// A missing port becomes 3478, while slashes, the query and outer spaces are dropped. Other
// schemes and an entry without a host are passed over; an empty result means none was usable.
TEST(IceNames, StunServerIsTheFirstUsableStunUrl) {
  struct {
    std::vector<std::string> urls;
    const char* want;
  } cases[] = {
      {{"stun:stun.example.net:3478", "stun:other.example.net:19302"}, "stun://stun.example.net:3478"},
      {{"turn:relay.example.net:3478", "stuns:tls.example.net:5349", "stun:b.example.net:19302"},
       "stun://b.example.net:19302"},
      {{"stun:noport.example.net"}, "stun://noport.example.net:3478"},
      {{"stun://slashes.example.net:1234?transport=udp"}, "stun://slashes.example.net:1234"},
      {{" stun:spaced.example.net:1 "}, "stun://spaced.example.net:1"},
      {{"stun:", "turn:x:1"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stunServerUri(c.urls), c.want) << (c.urls.empty() ? "" : c.urls[0]);
}

TEST(IceNames, ConnectionStatesByTheirSeamNames) {
  const char* names[] = {"new", "connecting", "connected", "disconnected", "failed", "closed"};
  // The state number is the index into names; its neighbours 6 and -1 give an empty string.
  for (int state = 0; state < 6; ++state) EXPECT_EQ(connectionStateName(state), names[state]);
  EXPECT_EQ(connectionStateName(6), "");
  EXPECT_EQ(connectionStateName(-1), "");
}

}  // namespace
}  // namespace host::webrtc::gst
