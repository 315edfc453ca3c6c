#include <gtest/gtest.h>

#include "platform/local_addresses.h"

namespace host::platform {
namespace {

interfaceAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, bool up = true, bool lo = false) {
  interfaceAddress out;
  out.ip = {a, b, c, d};
  out.up = up;
  out.loopback = lo;
  return out;
}

interfaceAddress v6(std::uint8_t first, std::uint8_t second, std::uint8_t last, bool lo = false) {
  interfaceAddress out;
  out.v6 = true;
  out.ip[0] = first;
  out.ip[1] = second;
  out.ip[15] = last;
  out.up = true;
  out.loopback = lo;
  return out;
}

TEST(usableAddresses, KeepsWhatAPeerCanReach) {
  const auto lan = v4(192, 168, 1, 5), vpn = v4(10, 8, 0, 2), lo = v4(127, 0, 0, 1, true, true);
  const auto down = v4(192, 168, 2, 5, false), autoconf = v4(169, 254, 3, 4);
  const auto global6 = v6(0x20, 0x01, 7), linkLocal6 = v6(0xfe, 0x80, 9), lo6 = v6(0, 0, 1, true);
  struct testCase {
    const char* name;
    std::vector<interfaceAddress> all;
    bool withV6;
    std::vector<interfaceAddress> want;
  } cases[] = {
      {"loopback left out beside a LAN", {lo, lan}, true, {lan}},
      {"loopback when it is all there is", {lo, lo6, down}, true, {lo, lo6}},
      {"down interfaces left out", {down, lan}, true, {lan}},
      {"link-local left out", {linkLocal6, autoconf, lan}, true, {lan}},
      {"IPv4 before IPv6, order kept", {global6, lan, vpn}, true, {lan, vpn, global6}},
      {"IPv6 only when asked", {global6, lan}, false, {lan}},
      {"duplicates once", {lan, lan, vpn}, true, {lan, vpn}},
      {"nothing usable", {down, linkLocal6}, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(usableAddresses(c.all, c.withV6), c.want);
  }
}

TEST(localAddresses, TheSystemListsAtLeastOneUsableAddress) {
  // Every machine has an up interface (loopback at least); none of what is given may be link-local.
  auto got = localAddresses();
  ASSERT_FALSE(got.empty());
  for (const auto& a : got) {
    EXPECT_TRUE(a.up);
    EXPECT_FALSE(a.v6 && a.ip[0] == 0xfe && (a.ip[1] & 0xc0) == 0x80);
  }
}

}  // namespace
}  // namespace host::platform
