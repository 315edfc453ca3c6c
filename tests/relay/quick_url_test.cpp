#include <gtest/gtest.h>

#include "relay/quick_url.h"

namespace host {
namespace {

// Lines as the tunnel client writes them on its error output (the service's domain is the build's default).
TEST(QuickURL, FirstServiceURLOfTheLine) {
  struct Case {
    const char* line;
    std::optional<std::string> url;
  } cases[] = {
      {"2026-12-15T08:00:00Z INF |  https://amber-river-cedar-delta.trycloudflare.com                    |",
       "https://amber-river-cedar-delta.trycloudflare.com"},
      {"https://a-1.trycloudflare.com/path?x https://b.trycloudflare.com", "https://a-1.trycloudflare.com"},
      {"INF Requesting new quick Tunnel on trycloudflare.com...", std::nullopt},
      {"by following: https://developers.cloudflare.com/cloudflare-one/connections/", std::nullopt},
      {"https://UPPER.trycloudflare.com", std::nullopt},
      {"https://name.trycloudflareXcom", std::nullopt},          // the domain's dot is a dot
      {"https://name.trycloudflare.community", std::nullopt},    // ends at a word boundary
      {"https://under_score.trycloudflare.com", std::nullopt},
      {"http://plain.trycloudflare.com", std::nullopt},
      {"https://.trycloudflare.com", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(quickURLIn(c.line), c.url) << c.line;
}

}  // namespace
}  // namespace host
