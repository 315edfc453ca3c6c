/*
 * Checks that numeric IPv4 and IPv6 addresses parse, print in one canonical form and compare
 * correctly. The first test takes an address through netAddress::parse, ipText and text, then
 * parses the printed form again. The others cover input that must be refused and the parts that
 * equality takes in.
 */
#include <gtest/gtest.h>

#include "webrtc/ice/net_address.h"

namespace host::webrtc {
namespace {

// Parsed and written back in the short form: zeros compressed once (the longest run, the first of equals),
// lower case, IPv4-mapped addresses with their dotted quad.
TEST(NetAddress, ParsesAndWritesTheShortForm) {
  // ip is the bare address; text adds the port, with IPv6 in brackets so that the port's colon
  // stays distinct.
  struct Case {
    const char* in;
    const char* ip;
    const char* text;
  };
  const Case cases[] = {
      {"192.0.2.1", "192.0.2.1", "192.0.2.1:5000"},
      {"0.0.0.0", "0.0.0.0", "0.0.0.0:5000"},
      {"255.255.255.255", "255.255.255.255", "255.255.255.255:5000"},
      {"2001:DB8::1", "2001:db8::1", "[2001:db8::1]:5000"},
      {"::", "::", "[::]:5000"},
      {"::1", "::1", "[::1]:5000"},
      {"1::", "1::", "[1::]:5000"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1", "[2001:db8::1:0:0:1]:5000"},
      {"2001:0db8:0000:0000:0000:0000:0002:0001", "2001:db8::2:1", "[2001:db8::2:1]:5000"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1", "[2001:db8:0:1:1:1:1:1]:5000"},  // one zero stays
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3", "[1:0:0:2::3]:5000"},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1", "[::ffff:192.0.2.1]:5000"},
      {"64:ff9b::198.51.100.7", "64:ff9b::c633:6407", "[64:ff9b::c633:6407]:5000"},
      {"fe80::1:2:3:4", "fe80::1:2:3:4", "[fe80::1:2:3:4]:5000"},
  };
  for (const auto& c : cases) {
    auto a = netAddress::parse(c.in, 5000);
    ASSERT_TRUE(a) << c.in;
    EXPECT_EQ(a->ipText(), c.ip) << c.in;
    EXPECT_EQ(a->text(), c.text) << c.in;
    auto again = netAddress::parse(a->ipText(), 5000);
    ASSERT_TRUE(again) << c.in;
    EXPECT_EQ(*again, *a) << c.in;
  }
}

TEST(NetAddress, RefusesNamesAndMalformedNumbers) {
  for (const char* in : {"", "localhost", "1c6b2a07-9d0e-4bba-8a3a-3bde5e1a2f3c.local", "192.0.2", "192.0.2.1.5",
                         "192.0.2.256", "192.0.2.01", "192.0.2.-1", "192.0.2.1 ", "1.2.3.4/24", ":::", "1:::2",
                         "1::2::3", ":1::2", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8::",
                         "12345::1", "g::1", "fe80::1%eth0", "::192.0.2", "1:2:3:4:5:6:7:1.2.3.4", "[::1]"})
    EXPECT_FALSE(netAddress::parse(in, 1)) << in;
}

TEST(NetAddress, FamilyAndPortTakePartInEquality) {
  auto v4 = *netAddress::parse("0.0.0.0", 1);
  auto v6 = *netAddress::parse("::", 1);
  EXPECT_NE(v4, v6);  // the same sixteen zero bytes
  EXPECT_NE(*netAddress::parse("192.0.2.1", 1), *netAddress::parse("192.0.2.1", 2));
}

}  // namespace
}  // namespace host::webrtc
