/*
 * Pins byte layouts: the 13-byte head of a video frame, the parsed head of a video packet and the
 * control messages. Messages are built from fixed inputs and mostly compared as hex, where a byte
 * is two digits, so byte n starts at digit 2n in a substr on the hex text. Numbers of several
 * bytes are big-endian.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "hex.h"
#include "stream/control_msgs.h"
#include "stream/frame.h"
#include "stream/video_packet.h"
#include "loop_session.h"

namespace host {
namespace {

using test::hex;

TEST(Frame, HeaderCarriesFlagsMillisecondsAndWallClock) {
  struct Case {
    bool config, key;
    std::uint64_t pts;
    std::string head;  // flags and the 32-bit milliseconds
  } cases[] = {
      {true, false, 0, "0100000000"},
      {false, true, 1234567, "02000004d2"},
      {false, false, 999, "0000000000"},
      // 2^32 ms + 5 ms: only the low 32 bits of the milliseconds are kept.
      {false, false, (4294967296ull + 5) * 1000, "0000000005"},
      {true, true, 7000000, "0300001b58"},
  };
  // pts is in microseconds and loses its fraction of a millisecond: 1234567 gives 1234, which is
  // 0x4d2, and 999 gives 0. The first byte adds 1 for config and 2 for key, so both together give
  // 3.
  for (const auto& c : cases) {
    videoMsg m = frameAt(std::string_view("\x00\x00\x00\x01\x65", 5), c.config, c.key, c.pts, 1700000000123.0);
    // Ends the test when the size is wrong, as the substr calls below could throw on a shorter
    // message.
    ASSERT_EQ(m->size(), 13u + 5);
    EXPECT_EQ(hex(m->substr(0, 5)), c.head);
    EXPECT_EQ(hex(m->substr(5, 8)), "4278bcfe5687b000") << "1700000000123 as a big-endian double";
    EXPECT_EQ(m->substr(13), std::string("\x00\x00\x00\x01\x65", 5));
  }
  double before = wallClockMillis();
  videoMsg now = frame("", false, false, 0);
  std::uint64_t bits = 0;
  // The cast keeps a byte above 0x7f from being sign-extended, which would set the higher bits
  // already in place.
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | (unsigned char)(*now)[5 + i];
  double stamped = std::bit_cast<double>(bits);
  EXPECT_GE(stamped, before);
  EXPECT_EQ(stamped, double(std::uint64_t(stamped))) << "a whole number of milliseconds";
}

TEST(VideoPacket, HeaderFlagsTimesAndSizes) {
  auto parse = [](const std::string& bytes) {
    return parseVideoHeader(reinterpret_cast<const unsigned char*>(bytes.data()));
  };
  videoHeader media = parse(test::videoPacket(std::string(300, 'x'), false, true, 123456789));
  EXPECT_FALSE(media.sizePacket);
  EXPECT_FALSE(media.config);
  EXPECT_TRUE(media.key);
  EXPECT_EQ(media.pts, 123456789u);
  EXPECT_EQ(media.length, 300u);
  // All 61 time bits are set beside one flag, so a mask that is too narrow or too wide changes pts
  // or a flag.
  videoHeader config = parse(test::videoPacket("ab", true, false, (1ull << 61) - 1));
  EXPECT_TRUE(config.config);
  EXPECT_FALSE(config.key);
  EXPECT_EQ(config.pts, (1ull << 61) - 1) << "bits 60..0 are the time";
  videoHeader size = parse(test::sizePacket(720, 1280));
  EXPECT_TRUE(size.sizePacket);
  EXPECT_EQ(size.width, 720u);
  EXPECT_EQ(size.height, 1280u);
}

// In order: type, action, id, x, y, width, height, pressure and eight zero bytes, which is 1 + 1 +
// 8 + 4 + 4 + 2 + 2 + 2 + 8 = 32.
TEST(ControlMessages, TouchIsThe32BytesOfTheWireFormat) {
  // x 0.5, y 0.25 on 720 × 1280: 360, 320; pressure full except on up.
  EXPECT_EQ(hex(touchMsg(0, 7, 0.5, 0.25, 720, 1280)),
            "02" "00" "0000000000000007" "00000168" "00000140" "02d0" "0500" "ffff" "00000000" "00000000");
  EXPECT_EQ(hex(touchMsg(1, 7, 0.5, 0.25, 720, 1280)).substr(44, 4), "0000");
  EXPECT_EQ(hex(touchMsg(2, 7, 0.5, 0.25, 720, 1280)).substr(2, 2), "02");
  EXPECT_EQ(hex(touchMsg(2, -1, 0, 0, 720, 1280)).substr(4, 16), "ffffffffffffffff");
  // Fractions truncate toward zero; out-of-range viewer input saturates instead of wrapping.
  EXPECT_EQ(hex(touchMsg(0, 1, 0.9999, -0.0001, 720, 1280)).substr(20, 16), "000002cf" "00000000");
  // Both products lie far outside 32 bits and end at the largest and the smallest signed value.
  EXPECT_EQ(hex(touchMsg(0, 1, 1e300, -1e300, 720, 1280)).substr(20, 16), "7fffffff" "80000000");
  // 70000 is 0x11170, which leaves 0x1170 in the two bytes of the width.
  EXPECT_EQ(touchMsg(0, 1, 0.5, 0.5, 70000, 1280).substr(18, 2), std::string("\x11\x70", 2)) << "low 16 bits";
}

TEST(ControlMessages, KeysTextClipboardAndReset) {
  EXPECT_EQ(hex(keycodeMsg(0, 187)), "00" "00" "000000bb" "00000000" "00000000");
  EXPECT_EQ(hex(keycodeMsg(1, 4)), "00" "01" "00000004" "00000000" "00000000");
  EXPECT_EQ(hex(textMsg("hi")), "01" "00000002" "6869");
  std::string longText(301, 'a');
  std::string cut = textMsg(longText);
  EXPECT_EQ(cut.size(), 5u + 300);
  EXPECT_EQ(hex(cut.substr(1, 4)), "0000012c");
  // A cut inside a multi-byte character stays a byte cut.
  std::string wide = std::string(299, 'a') + "中";
  // The last character is three bytes, so the text has 302 and the limit of 300 leaves only the
  // first of them, 0xe4.
  EXPECT_EQ(textMsg(wide).substr(5), std::string(299, 'a') + "\xe4");
  EXPECT_EQ(hex(getClipboardMsg()), "0800");
  // The length counts bytes, not characters: the single character here gives 3.
  EXPECT_EQ(hex(setClipboardMsg(0x0102030405060708ull, "貼", true)),
            "09" "0102030405060708" "01" "00000003" "e8b2bc");
  EXPECT_EQ(hex(setClipboardMsg(1, "", false)), "09" "0000000000000001" "00" "00000000");
  EXPECT_EQ(hex(resetVideoMsg()), "11");
}

}  // namespace
}  // namespace host
