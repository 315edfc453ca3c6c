/*
 * Cuts Annex B byte strings into RTP packets with h264Packetizer, puts them together again with
 * testing::depacketize and compares the NAL units, the kinds of packet and the running counts.
 * Inputs are built from made-up NAL units by nal and annexB, so the expected bytes are known
 * exactly. The packetizer hands packets to a callback one at a time and keeps its sequence number
 * and counts between packetize calls, so a check of a later unit must start from the sequence
 * number the earlier ones left behind.
 */
#include "webrtc/rtp/h264_packetizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "h264_depacketize.h"

namespace host::webrtc {
namespace {

// A NAL unit of the given type and NRI, size bytes in all, whose body never holds a start code (no zero bytes).
std::string nal(int type, std::size_t size, int nri = 3) {
  std::string s(1, static_cast<char>(nri << 5 | type));
  // The remainder is 0 to 254, so adding 1 gives 1 to 255. As 37 and 255 share no factor, the
  // pattern repeats only after 255 bytes; a full fragment of 1186 bytes is no multiple of that, so
  // swapped fragments do not compare equal.
  for (std::size_t i = 1; i < size; ++i) s += static_cast<char>(1 + (i * 37 + type) % 255);
  return s;
}

std::string annexB(const std::vector<std::string>& nals, bool fourByte = true) {
  std::string out;
  // The lengths are given because the literals begin with a zero byte, where a string made from
  // the bare pointer would end at once.
  for (const auto& n : nals) out += (fourByte ? std::string("\0\0\0\1", 4) : std::string("\0\0\1", 3)) + n;
  return out;
}

struct unitCase {
  const char* name;
  std::string annexB;
  std::vector<std::string> nals;   // what a receiver must get back
  std::vector<std::string> kinds;  // the packets' kinds, in order
};

constexpr std::size_t kMtu = 1200;
// The RTP header takes 12 bytes, which leaves 1188 for the payload.
constexpr std::size_t kRoom = kMtu - 12;

std::vector<std::string> repeat(const char* kind, std::size_t n) { return std::vector<std::string>(n, kind); }
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(H264Packetizer, ReceiverGetsEveryNalUnitBackWithinTheMtu) {
  const std::string sps = nal(7, 12), pps = nal(8, 4), sei = nal(6, 30, 0), aud = nal(9, 2, 0);
  // The key frame has 49999 bytes after its header byte: at 1186 a packet that is 42 full
  // fragments and one of 187, so 43 in all.
  const std::string idr = nal(5, 50000), slice = nal(1, 700, 2);
  // FU-A carries kRoom - 2 bytes of a NAL's body (its header byte is not repeated).
  const std::size_t idrFragments = (idr.size() - 1 + kRoom - 3) / (kRoom - 2);
  const std::string bigSps = nal(7, kRoom - 1 - 2 - 2 - 4);  // STAP-A header, two sizes, PPS: exactly kRoom
  // Sizes sit on both sides of each limit. A NAL of 1188 bytes goes alone; one of 1189 has 1188
  // bytes of body and needs fragments of 1186 and 2; one of 2373 fills two fragments exactly.
  const unitCase cases[] = {
      {"one small slice", annexB({slice}), {slice}, {"single"}},
      {"a NAL of exactly the room a packet has", annexB({nal(1, kRoom)}), {nal(1, kRoom)}, {"single"}},
      {"one byte over: two fragments", annexB({nal(1, kRoom + 1)}), {nal(1, kRoom + 1)}, {"FU-A", "FU-A"}},
      {"fragments that fill their packets exactly", annexB({nal(1, 2 * (kRoom - 2) + 1)}),
       {nal(1, 2 * (kRoom - 2) + 1)}, {"FU-A", "FU-A"}},
      {"parameter sets and a large key frame", annexB({sps, pps, idr}), {sps, pps, idr},
       join({"STAP-A"}, repeat("FU-A", idrFragments))},
      {"3-byte start codes", annexB({sps, pps, slice}, false), {sps, pps, slice}, {"STAP-A", "single"}},
      {"3- and 4-byte start codes mixed", annexB({sps}) + annexB({pps}, false) + annexB({slice}), {sps, pps, slice},
       {"STAP-A", "single"}},
      {"delimiter, parameter sets and SEI before the slice go together", annexB({aud, sps, pps, sei, slice}),
       {aud, sps, pps, sei, slice}, {"STAP-A", "single"}},
      {"a STAP-A of exactly the room", annexB({bigSps, pps, slice}), {bigSps, pps, slice}, {"STAP-A", "single"}},
      {"parameter sets one byte too many to go together", annexB({nal(7, bigSps.size() + 1), pps, slice}),
       {nal(7, bigSps.size() + 1), pps, slice}, {"single", "single", "single"}},
      {"a large SEI is fragmented, the rest still aggregated", annexB({sps, pps, nal(6, 3000, 0), slice}),
       {sps, pps, nal(6, 3000, 0), slice}, {"STAP-A", "FU-A", "FU-A", "FU-A", "single"}},
      {"nothing after the slice is aggregated", annexB({slice, sei, nal(1, 20)}), {slice, sei, nal(1, 20)},
       {"single", "single", "single"}},
      {"several slices", annexB({nal(5, 1500), nal(5, 800)}), {nal(5, 1500), nal(5, 800)}, {"FU-A", "FU-A", "single"}},
      {"types RTP uses for itself (24-31) and unspecified 0 are not sent", annexB({nal(0, 9), sps, nal(24, 9), pps,
       nal(28, 3000), slice, nal(31, 5)}), {sps, pps, slice}, {"STAP-A", "single"}},
      {"bytes before the first start code are not a NAL", "\x11\x22" + annexB({slice}), {slice}, {"single"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new packetizer for each case, so that the counts and the sequence number start afresh.
    h264Packetizer packetizer(102, 0xCAFEBABE, 4000, kMtu);
    std::vector<std::string> packets;
    std::size_t payloadBytes = 0;
    packetizer.packetize(c.annexB, 90000, [&](std::string& p) {
      // The callback may append up to 16 bytes to a packet without the string having to allocate
      // again.
      EXPECT_GE(p.capacity(), p.size() + 16);
      payloadBytes += p.size() - 12;
      // The size is read before this move. Taking the string away is allowed, so the packetizer
      // must not count on finding its bytes there after the callback.
      packets.push_back(std::move(p));
    });
    auto got = testing::depacketize(packets, 102, 0xCAFEBABE, 4000, 90000, kMtu);
    EXPECT_EQ(got.fault, "");
    EXPECT_EQ(got.nals, c.nals);
    EXPECT_EQ(got.kinds, c.kinds);
    EXPECT_EQ(packetizer.packetCount(), packets.size());
    EXPECT_EQ(packetizer.octetCount(), payloadBytes);
  }
}

TEST(H264Packetizer, SequenceWrapsAndCountsCarryOverUnits) {
  h264Packetizer packetizer(96, 7, 65534, kMtu);
  std::vector<std::string> first, second;
  // The body is 3563 bytes, and three fragments hold 3558, so the last 5 bytes need a fourth.
  const std::string unit = annexB({nal(5, 3 * kRoom)});  // four fragments
  packetizer.packetize(unit, 1000, [&](std::string& p) { first.push_back(p); });
  packetizer.packetize(annexB({nal(1, 100)}), 4000, [&](std::string& p) { second.push_back(p); });
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(testing::depacketize(first, 96, 7, 65534, 1000, kMtu).fault, "");
  // The first unit used 65534, 65535, 0 and 1, so the second starts at 2 and leaves 3 as the next
  // number.
  EXPECT_EQ(testing::depacketize(second, 96, 7, 2, 4000, kMtu).fault, "");
  EXPECT_EQ(packetizer.packetCount(), 5u);
  // Each of the four fragments adds two bytes of its own to the body, and the single NAL goes as
  // it is: 8 + 3563 + 100 = 3671. RTP headers are not counted.
  EXPECT_EQ(packetizer.octetCount(), 4 * 2 + (3 * kRoom - 1) + 100);
  EXPECT_EQ(packetizer.nextSequence(), 3);
}

TEST(H264Packetizer, NoNalUnitsNoPackets) {
  h264Packetizer packetizer(96, 7, 10, kMtu);
  int calls = 0;
  // No input at all, bytes without a start code, and a start code with nothing after it.
  for (std::string_view input : {std::string_view(), std::string_view("\x65\x88\x84", 3), std::string_view("\0\0\1", 3)})
    packetizer.packetize(input, 0, [&](std::string&) { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(packetizer.nextSequence(), 10);
}

TEST(H264Packetizer, TinyMtuIsRaisedNotBroken) {
  // An MTU of 10 is less than the RTP header alone, so the packets are checked against minMtu
  // instead.
  h264Packetizer packetizer(96, 7, 0, 10);
  std::vector<std::string> packets;
  const std::string nals = annexB({nal(7, 12), nal(8, 4), nal(5, 500)});
  packetizer.packetize(nals, 0, [&](std::string& p) { packets.push_back(p); }, 0);
  auto got = testing::depacketize(packets, 96, 7, 0, 0, h264Packetizer::minMtu);
  EXPECT_EQ(got.fault, "");
  EXPECT_EQ(got.nals, (std::vector<std::string>{nal(7, 12), nal(8, 4), nal(5, 500)}));
}

}  // namespace
}  // namespace host::webrtc
