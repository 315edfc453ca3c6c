/*
 * Pins the arithmetic of session ids: three bytes form a 24-bit number that is multiplied by 16
 * and added to 0x10000000, and a session's index is then added to that base.
 */
#include <gtest/gtest.h>

#include "stream/scid.h"

namespace host {
namespace {

TEST(Scid, BaseIsAMultipleOf16InItsRange) {
  EXPECT_EQ(scidBaseFrom(0, 0, 0), 0x10000000u);
  EXPECT_EQ(scidBaseFrom(0xff, 0xff, 0xff), 0x10000000u + 0xffffffu * 16);
  EXPECT_EQ(scidBaseFrom(0x12, 0x34, 0x5a), 0x112345a0u);
  std::uint32_t drawn = scidBase();
  EXPECT_EQ(drawn % 16, 0u);
  EXPECT_GE(drawn, 0x10000000u);
  EXPECT_LT(drawn, 0x20000000u);
  EXPECT_EQ(scidBase(), drawn) << "drawn once per process";
}

TEST(Scid, SessionIdIsBasePlusIndexInEightLowerCaseHexDigits) {
  EXPECT_EQ(sessionId(0x112345a0u, 10), "112345aa");
  EXPECT_EQ(sessionId(0x10000000u, 0), "10000000");
  // The index may carry past the range of the base: 0x1fffffe0 + 0x18f is 0x2000016f.
  EXPECT_EQ(sessionId(0x1fffffe0u, 399), "2000016f");
}

TEST(Scid, FreePortCanBeListenedOn) {
  int port = freePort();
  EXPECT_GT(port, 0);
  EXPECT_LT(port, 65536);
}

}  // namespace
}  // namespace host
