/*
 * Checks how the sockets' addresses become a ranked candidate list and how a STUN URL splits into
 * host and port. Both tests work on literal values and open no socket. The first builds one list
 * with gatherLocals and reads it by position, so the order of the result is part of what is
 * tested. The second runs a table through parseStunUrl, where nullopt marks a URL that must be
 * refused.
 */
#include <gtest/gtest.h>

#include "webrtc/ice/ice_gathering.h"

namespace host::webrtc {
namespace {

// Dereferences the parse result unchecked, so ip must be a numeric address that parses, not a
// name.
netAddress addr(std::string_view ip, std::uint16_t port) { return *netAddress::parse(ip, port); }

// Host candidates in the order given, each below the one before; srflx ones only for a real mapping, once.
TEST(IceGathering, LocalsFromTheSockets) {
  auto wifi = addr("192.168.1.20", 50000), vpn = addr("10.8.0.2", 50001), v6 = addr("2001:db8::20", 50002);
  auto mapped = addr("203.0.113.9", 61234);
  auto locals = gatherLocals({
      {0, wifi, mapped},
      {1, vpn, mapped},  // the same mapping seen through another route: no second candidate for it
      {2, v6, v6},       // no NAT: the server saw the address itself
  });
  // Three hosts and one srflx: vpn repeats wifi's mapping and v6 maps to itself. The indexes below
  // rely on this size, hence ASSERT.
  ASSERT_EQ(locals.size(), 4u);
  EXPECT_EQ(locals[0].socket, 0);
  EXPECT_EQ(locals[0].candidate.type, "host");
  EXPECT_EQ(locals[0].candidate.addr, wifi);
  EXPECT_EQ(locals[0].candidate.priority, icePriority(iceTypeHost, 65535));
  EXPECT_EQ(locals[1].candidate.addr, vpn);
  EXPECT_EQ(locals[2].candidate.addr, v6);
  EXPECT_GT(locals[0].candidate.priority, locals[1].candidate.priority);
  EXPECT_GT(locals[1].candidate.priority, locals[2].candidate.priority);
  // The shared mapping belongs to the first socket that saw it, and related must name that
  // socket's base.
  EXPECT_EQ(locals[3].socket, 0);
  EXPECT_EQ(locals[3].candidate.type, "srflx");
  EXPECT_EQ(locals[3].candidate.addr, mapped);
  EXPECT_EQ(locals[3].candidate.related, wifi);
  EXPECT_LT(locals[3].candidate.priority, locals[2].candidate.priority);
  // Both candidates have the same base, so the type alone must make their foundations differ.
  EXPECT_NE(locals[3].candidate.foundation, locals[0].candidate.foundation);
}

TEST(IceGathering, StunUrls) {
  struct Case {
    const char* url;
    std::optional<std::pair<std::string, std::uint16_t>> want;
  };
  const Case cases[] = {
      {"stun:stun.example.org", std::pair{std::string("stun.example.org"), std::uint16_t{3478}}},
      {"stun:stun.example.org:19302", std::pair{std::string("stun.example.org"), std::uint16_t{19302}}},
      {"stun:192.0.2.1:3479", std::pair{std::string("192.0.2.1"), std::uint16_t{3479}}},
      {"stun:[2001:db8::1]:3480", std::pair{std::string("2001:db8::1"), std::uint16_t{3480}}},
      {"stun:[2001:db8::1]", std::pair{std::string("2001:db8::1"), std::uint16_t{3478}}},
      {"turn:turn.example.org", std::nullopt},
      {"stun:", std::nullopt},
      {"stun:host:", std::nullopt},
      {"stun:host:0", std::nullopt},
      {"stun:host:65536", std::nullopt},
      {"stun:host:12x", std::nullopt},
      {"stun:[2001:db8::1", std::nullopt},
      {"stun:[example.org]:1", std::nullopt},
      {"stun:user@host", std::nullopt},
      {"stun:host?transport=udp", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parseStunUrl(c.url);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.url;
    // Past this point both optionals hold a value, because the ASSERT above made them agree, so
    // c.want can be dereferenced.
    if (!got) continue;
    EXPECT_EQ(got->host, c.want->first) << c.url;
    EXPECT_EQ(got->port, c.want->second) << c.url;
  }
}

}  // namespace
}  // namespace host::webrtc
