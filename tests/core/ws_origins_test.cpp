#include <gtest/gtest.h>

#include "core/ws_origins.h"
#include "net/websocket.h"

namespace host {
namespace {

// The relay's web client opens the phone WebSockets over the quick tunnel: its page's origin is the relay's.
TEST(PhoneWsOrigins, AddTheRelaysOwnOriginAndNothingWider) {
  struct Case {
    std::string relay;
    std::string origin;
    bool accepted;
  } cases[] = {
      {"https://relay.example.org", "https://relay.example.org", true},
      {"https://relay.example.org:443", "https://relay.example.org", true},  // the usual port is not written
      {"https://relay.example.org:8443", "https://relay.example.org:8443", true},
      {"https://relay.example.org:8443", "https://relay.example.org", false},
      {"http://relay.lan:8787/", "http://relay.lan:8787", true},
      {"https://relay.example.org", "https://other.example.org", false},
      {"https://relay.example.org", "https://relay.example.org.evil.example", false},
      {"", "https://relay.example.org", false},
      {"not a url", "https://relay.example.org", false},
      {"https://*.example.org", "https://evil.example.org", false},  // a wildcard in the setting widens nothing
      {"", "https://app.corvane.example", true},                      // the fixed ones stay
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relay + " / " + c.origin);
    EXPECT_EQ(net::originAllowed(c.origin, "127.0.0.1:8790", phoneWsOrigins(c.relay)), c.accepted);
  }
}

}  // namespace
}  // namespace host
