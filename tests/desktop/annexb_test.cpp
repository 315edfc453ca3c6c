/*
 * Checks the path of an H.264 byte stream on its way to the viewer. AccessUnitCutter collects
 * arbitrary pieces and passes on each access unit once the next delimiter shows where it ends.
 * splitAnnexB finds the NAL units between start codes, and frameAccessUnit sorts them into a
 * parameter message and a picture message with headers. Inputs are built from raw bytes so that
 * start codes can be placed exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/annexb.h"

namespace host::desktop {
namespace {

// Builds binary text from numbers; a plain string literal would end at the first zero byte.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

std::vector<std::string> split(const std::string& data) {
  std::vector<std::string> out;
  for (auto u : splitAnnexB(data)) out.emplace_back(u);
  return out;
}

// A unit runs up to the next 00 00 01. With a four-byte code the extra zero in front would belong
// to the unit before it, so it is removed: 67 AA 00 00 00 01 gives 67 AA.
TEST(SplitAnnexB, UnitsBetweenStartCodes) {
  struct Case {
    std::string what;
    std::string in;
    std::vector<std::string> units;
  } cases[] = {
      {"no start code", bytes({0x67, 0xAA, 0x00, 0x01, 0x00}), {}},
      {"empty", "", {}},
      {"four-byte codes: the zero opening the next is not in the unit",
       bytes({0, 0, 0, 1, 0x67, 0xAA, 0, 0, 0, 1, 0x68, 0xBB}),
       {bytes({0x67, 0xAA}), bytes({0x68, 0xBB})}},
      {"start code at the very end", bytes({0, 0, 1, 0x65, 0, 0, 1}), {bytes({0x65})}},
      {"leading garbage dropped", bytes({0x11, 0x22, 0, 0, 1, 0x41, 0x9A}), {bytes({0x41, 0x9A})}},
      {"three-byte codes back to back: no empty units", bytes({0, 0, 1, 0, 0, 1, 0x09, 0xF0}), {bytes({0x09, 0xF0})}},
      {"01 without two zeros is data", bytes({0, 0, 1, 0x65, 0x01, 0x00, 0x01, 0x02}),
       {bytes({0x65, 0x01, 0x00, 0x01, 0x02})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(split(c.in), c.units);
  }
}

// A stream of access units, each opened by a delimiter: AUD, then the given NAL units, with 4-byte codes.
std::string unitOf(std::initializer_list<std::string> nals) {
  std::string out = bytes({0, 0, 0, 1, 0x09, 0xF0});
  for (const auto& n : nals) out += bytes({0, 0, 0, 1}) + n;
  return out;
}

// The low five bits of the first byte give the NAL type: 0x67 is 7 (sequence parameters), 0x68 is
// 8 (picture parameters), 0x65 is 5 (key picture), 0x41 is 1 (other slice).
const std::string kSps = bytes({0x67, 0x42, 0xC0, 0x1F, 0x01});
const std::string kPps = bytes({0x68, 0xCE, 0x3C, 0x80});
const std::string kIdr = bytes({0x65, 0x88, 0x84, 0x00, 0x00, 0x03, 0x01, 0x09});  // 00 00 03 01 09: no code
const std::string kSlice = bytes({0x41, 0x9A, 0x02, 0x00, 0x00, 0x01, 0x41, 0x77});  // a second slice inside

// Feeds the stream in pieces of the given size; substr shortens the last one. Nothing is flushed
// at the end, so bytes still held by the cutter do not show up.
std::vector<std::string> cut(const std::string& stream, size_t piece) {
  AccessUnitCutter cutter;
  std::vector<std::string> units;
  for (size_t at = 0; at < stream.size(); at += piece) {
    cutter.feed(std::string_view(stream).substr(at, piece), [&](std::string_view u) { units.emplace_back(u); });
  }
  return units;
}

// The last unit is left out of the expected list because no delimiter follows it. Pieces of 1, 2
// and 7 bytes split start codes across calls, so the cutter has to carry state from one feed to
// the next.
TEST(AccessUnitCutter, SameUnitsWholeOrByteByByteAndTheLastNeverGiven) {
  std::vector<std::string> aus = {unitOf({kSps, kPps, kIdr}), unitOf({kSlice}), unitOf({kSlice, kSlice}),
                                  unitOf({kIdr})};
  std::string stream;
  for (const auto& a : aus) stream += a;
  std::vector<std::string> expected(aus.begin(), aus.end() - 1);
  for (size_t piece : {stream.size(), size_t(1), size_t(2), size_t(7), size_t(64)}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(cut(stream, piece), expected);
  }
}

TEST(AccessUnitCutter, ThreeByteDelimiterAndADelimiterTooCloseToTheEnd) {
  // Three-byte codes throughout; the boundary is the delimiter's own 00.
  std::string a = bytes({0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x41, 0x01, 0x02});
  std::string b = bytes({0, 0, 1, 0x09, 0xF0});
  // b's delimiter ends 1 byte before the end: i + 4 < length does not hold, so nothing yet.
  EXPECT_EQ(cut(a + b.substr(0, 4), 100), std::vector<std::string>{});
  // a is 11 bytes long, so b's delimiter starts at i = 11. With four bytes of b the length is 15
  // and 15 < 15 fails; the fifth makes it 16 and a is handed out.
  EXPECT_EQ(cut(a + b, 100), std::vector<std::string>{a});
}

TEST(AccessUnitCutter, AUnitWithoutAFollowingDelimiterWaits) {
  AccessUnitCutter cutter;
  int units = 0;
  std::string first = unitOf({kSps, kPps, kIdr});
  cutter.feed(first, [&](std::string_view) { ++units; });
  // These bytes hold start codes but no delimiter, so they are kept and later come out as part of
  // the first unit, in the order fed.
  cutter.feed(kSlice + kSlice, [&](std::string_view) { ++units; });
  EXPECT_EQ(units, 0);
  cutter.feed(unitOf({kSlice}), [&](std::string_view u) {
    ++units;
    EXPECT_EQ(std::string(u), first + kSlice + kSlice);
  });
  EXPECT_EQ(units, 1);
}

// The header's first byte is 1 for parameter sets, 2 for a key picture and 0 for another picture.
// Bytes 1 to 12 hold the times.
TEST(FrameAccessUnit, ParameterSetsAndPictureSeparatedAndReprefixed) {
  const std::string start = bytes({0, 0, 0, 1});
  FramedUnit f = frameAccessUnit(unitOf({kSps, kPps, kIdr}), 1234567, 1.5e12);
  ASSERT_TRUE(f.config);
  ASSERT_TRUE(f.picture);
  EXPECT_TRUE(f.key);
  EXPECT_EQ(f.config->substr(frameHeaderLen), start + kSps + start + kPps);
  EXPECT_EQ(f.picture->substr(frameHeaderLen), start + kIdr);
  EXPECT_EQ((*f.config)[0], 1);
  EXPECT_EQ((*f.picture)[0], 2);
  EXPECT_EQ(f.config->substr(1, 12), f.picture->substr(1, 12)) << "the same time on both";
  // 1234567 microseconds are cut, not rounded, to 1234 milliseconds, which is 0x04D2 with the high
  // byte first.
  EXPECT_EQ(f.picture->substr(1, 4), bytes({0, 0, 0x04, 0xD2})) << "1234 ms";

  // kSlice is 41 9A 02, a three-byte code, then 41 77. That is why the expected picture takes its
  // first three bytes and the rest from position 6.
  FramedUnit slices = frameAccessUnit(bytes({0, 0, 1, 0x09, 0xF0}) + bytes({0, 0, 1}) + kSlice, 0, 0);
  EXPECT_FALSE(slices.config);
  ASSERT_TRUE(slices.picture);
  EXPECT_FALSE(slices.key);
  EXPECT_EQ((*slices.picture)[0], 0);
  // kSlice holds a start code: it is two units, each re-prefixed with four bytes.
  EXPECT_EQ(slices.picture->substr(frameHeaderLen),
            start + kSlice.substr(0, 3) + start + kSlice.substr(6));

  FramedUnit onlySets = frameAccessUnit(unitOf({kSps, kPps}), 0, 0);
  EXPECT_TRUE(onlySets.config);
  EXPECT_FALSE(onlySets.picture) << "parameter sets alone are no picture";
  EXPECT_FALSE(frameAccessUnit(unitOf({}), 0, 0).config);
  EXPECT_FALSE(frameAccessUnit(unitOf({}), 0, 0).picture) << "a delimiter is never forwarded";
}

}  // namespace
}  // namespace host::desktop
