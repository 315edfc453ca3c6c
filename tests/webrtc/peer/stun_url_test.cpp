/*
 * Checks that firstStunServer picks the first usable entry from a list of URLs and splits it into
 * host and port. Unusable entries are passed over, and a list without a usable one gives nullopt.
 */
#include <gtest/gtest.h>

#include "webrtc/peer/stun_url.h"

namespace host::webrtc {
namespace {

TEST(firstStunServer, TakesTheFirstUsableStunUrl) {
  // In the mixed list, turn and stuns are skipped and the third entry wins. The port defaults to
  // 3478.
  struct testCase {
    std::vector<std::string> urls;
    std::optional<stunServer> want;
  } cases[] = {
      {{"stun:stun.example.org:19302"}, stunServer{"stun.example.org", 19302}},
      {{"stun:stun.example.org"}, stunServer{"stun.example.org", 3478}},
      {{" stun://10.0.0.1:5000?transport=udp "}, stunServer{"10.0.0.1", 5000}},
      {{"stun:[2001:db8::1]:3479"}, stunServer{"2001:db8::1", 3479}},
      {{"stun:[2001:db8::1]"}, stunServer{"2001:db8::1", 3478}},
      {{"turn:relay.example.org:3478", "stuns:tls.example.org", "stun:b.example.org:1"}, stunServer{"b.example.org", 1}},
      {{"stun:", "stun::3478", "stun:h:0", "stun:h:70000", "stun:h:x", "stun:h:", "stun:2001:db8::1",
        "stun:[2001:db8::1", "stun:[::1]x"},
       std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the failing case by its first URL; an empty list has no front() to read.
    SCOPED_TRACE(c.urls.empty() ? "(none)" : c.urls.front());
    EXPECT_EQ(firstStunServer(c.urls), c.want);
  }
}

}  // namespace
}  // namespace host::webrtc
