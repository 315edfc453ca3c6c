#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "webrtc/ice/ice_candidate.h"

namespace host::webrtc {
namespace {

// Lines as browsers write them: the usable ones are kept with their parts, the others give nothing.
TEST(IceCandidate, ParsesBrowsersLines) {
  struct Case {
    const char* line;
    bool usable;
    const char* type = "";
    const char* addr = "";
    std::uint32_t priority = 0;
    const char* related = "";
  };
  const Case cases[] = {
      {"candidate:842163049 1 udp 1677729535 203.0.113.9 61234 typ srflx raddr 0.0.0.0 rport 0 generation 0 "
       "ufrag Xy12 network-cost 999",
       true, "srflx", "203.0.113.9:61234", 1677729535, "0.0.0.0:0"},
      {"a=candidate:1 1 UDP 2130706431 192.168.1.20 50000 typ host\r\n", true, "host", "192.168.1.20:50000",
       2130706431},
      {"candidate:2 1 udp 2122262783 2001:db8::5 50001 typ host generation 0", true, "host", "[2001:db8::5]:50001",
       2122262783},
      {"candidate:3 1 udp 1845501695 198.51.100.2 40000 typ prflx raddr 10.0.0.2 rport 40000", true, "prflx",
       "198.51.100.2:40000", 1845501695, "10.0.0.2:40000"},
      {"candidate:4 1 udp 41885439 192.0.2.77 3478 typ relay raddr 203.0.113.9 rport 61234", true, "relay",
       "192.0.2.77:3478", 41885439, "203.0.113.9:61234"},
      // The hidden host address of a browser: only its own checks tell us where it is.
      {"candidate:5 1 udp 2113937151 1c6b2a07-9d0e-4bba-8a3a-3bde5e1a2f3c.local 51000 typ host", false},
      {"candidate:6 1 tcp 1518280447 192.168.1.20 9 typ host tcptype active", false},
      {"candidate:7 1 udp 2130706431 192.168.1.20 0 typ host", false},         // no port
      {"candidate:8 1 udp 2130706431 192.168.1.20 70000 typ host", false},     // port out of range
      {"candidate:9 1 udp 21307064310 192.168.1.20 5000 typ host", false},     // priority out of range
      {"candidate:10 1 udp 2130706431 192.168.1.20 5000 type host", false},
      {"candidate:11 1 udp 2130706431 192.168.1.20 5000 typ", false},
      {"candidate:12 1 udp 2130706431 192.168.1.20 5000 typ carrier-pigeon", false},
      {"candidate:1=2 1 udp 2130706431 192.168.1.20 5000 typ host", false},    // foundation of ice-chars only
      {"candidate:13 0 udp 2130706431 192.168.1.20 5000 typ host", false},     // components count from 1
      {"a=end-of-candidates", false},
      {"candidate:", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto got = iceCandidate::parse(c.line);
    ASSERT_EQ(got.has_value(), c.usable) << c.line;
    if (!got) continue;
    EXPECT_EQ(got->type, c.type) << c.line;
    EXPECT_EQ(got->addr.text(), c.addr) << c.line;
    EXPECT_EQ(got->priority, c.priority) << c.line;
    EXPECT_EQ(got->component, 1u) << c.line;
    EXPECT_EQ(got->related ? got->related->text() : "", c.related) << c.line;
  }
}

// What we write for the answer reads back as the same candidate.
TEST(IceCandidate, AttributeRoundTrips) {
  auto base = *netAddress::parse("192.168.1.20", 50000);
  auto mapped = *netAddress::parse("203.0.113.9", 61234);
  auto v6 = *netAddress::parse("2001:db8::5", 50002);
  for (const auto& c : {hostCandidate(base, 65535), srflxCandidate(mapped, base, 65535), hostCandidate(v6, 65000)}) {
    std::string line = c.attribute();
    auto back = iceCandidate::parse(line);
    ASSERT_TRUE(back) << line;
    EXPECT_EQ(back->attribute(), line);
    EXPECT_EQ(back->addr, c.addr);
    EXPECT_EQ(back->related, c.related);
    EXPECT_EQ(back->foundation, c.foundation);
  }
  EXPECT_EQ(srflxCandidate(mapped, base, 65535).attribute(),
            "candidate:" + iceFoundation("srflx", base) +
                " 1 udp 1694498815 203.0.113.9 61234 typ srflx raddr 192.168.1.20 rport 50000");
}

TEST(IceCandidate, PriorityOrdersTypesBeforeInterfaces) {
  // The published values for the best interface: RFC 8445's formula with the usual type preferences.
  EXPECT_EQ(icePriority(iceTypeHost, 65535), 2130706431u);
  EXPECT_EQ(icePriority(iceTypePrflx, 65535), 1862270975u);
  EXPECT_EQ(icePriority(iceTypeSrflx, 65535), 1694498815u);
  EXPECT_EQ(icePriority(iceTypeHost, 0, 2), 2113929470u);
  // The worst host candidate still goes before the best reflexive one.
  EXPECT_GT(icePriority(iceTypeHost, 0), icePriority(iceTypePrflx, 65535));
  EXPECT_GT(icePriority(iceTypePrflx, 0), icePriority(iceTypeSrflx, 65535));
  EXPECT_GT(icePriority(iceTypeHost, 2), icePriority(iceTypeHost, 1));
  EXPECT_EQ(iceTypePreference("prflx"), iceTypePrflx);
  EXPECT_EQ(iceTypePreference("relay"), iceTypeRelay);
}

TEST(IceCandidate, FoundationsGroupByTypeAndBase) {
  auto a = *netAddress::parse("192.168.1.20", 50000);
  auto aOtherPort = *netAddress::parse("192.168.1.20", 50001);
  auto b = *netAddress::parse("10.0.0.5", 50000);
  EXPECT_EQ(iceFoundation("host", a), iceFoundation("host", aOtherPort));
  EXPECT_NE(iceFoundation("host", a), iceFoundation("host", b));
  EXPECT_NE(iceFoundation("host", a), iceFoundation("srflx", a));
  std::string f = iceFoundation("srflx", b);
  EXPECT_TRUE(iceCandidate::parse("candidate:" + f + " 1 udp 1 192.0.2.1 9 typ host")) << f;
}

}  // namespace
}  // namespace host::webrtc
