/*
 * Checks the RTCP side of the sender: the bytes rtcpSenderReport writes, the key frame requests
 * readKeyRequests counts in what a receiver sends back, and the test looksLikeRtcp uses to tell
 * RTCP from other datagrams. Reports are read back at fixed offsets, independent of the writer.
 * For the reader, small builders make single packets, and the tests join them into compounds or
 * damage them. The reader is held to all or nothing: one malformed packet makes the whole compound
 * count for zero.
 */
#include "webrtc/rtp/rtcp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/byte_order.h"

namespace host::webrtc {
namespace {

// Does no range check: the caller must know that four bytes are there. The size assertion in the
// sender report test covers the fixed offsets it reads.
std::uint32_t be32(const std::string& s, std::size_t at) {
  return readBE32(reinterpret_cast<const unsigned char*>(s.data() + at));
}
std::uint16_t be16(const std::string& s, std::size_t at) {
  return readBE16(reinterpret_cast<const unsigned char*>(s.data() + at));
}
unsigned byteAt(const std::string& s, std::size_t at) { return static_cast<unsigned char>(s[at]); }

TEST(RtcpSenderReport, FieldsWhereReceiversReadThem) {
  // Sizes 0 to 5 take the padding through each remainder of four; 255 is the most the length byte
  // can hold, and 300 has to be cut to it.
  for (std::size_t cnameSize : {0u, 1u, 2u, 3u, 4u, 5u, 16u, 255u, 300u}) {
    SCOPED_TRACE(cnameSize);
    const std::string cname(cnameSize, 'c');
    std::string p = rtcpSenderReport(0x11223344, 0xE6F1A2B3C4D5E6F7ull, 0x89ABCDEF, 12345, 6789012, cname);
    // The smallest result is 28 bytes of report and 12 of SDES: an empty name ends at byte 38 and
    // two zeros fill the word.
    ASSERT_GE(p.size(), 40u);
    EXPECT_EQ(byteAt(p, 0), 0x80u);  // V=2, no padding, no report blocks
    EXPECT_EQ(byteAt(p, 1), 200u);
    // RTCP lengths count 32-bit words less one: (6 + 1) * 4 = 28.
    EXPECT_EQ(be16(p, 2), 6u);  // 28 bytes
    EXPECT_EQ(be32(p, 4), 0x11223344u);
    EXPECT_EQ(be32(p, 8), 0xE6F1A2B3u);
    EXPECT_EQ(be32(p, 12), 0xC4D5E6F7u);
    EXPECT_EQ(be32(p, 16), 0x89ABCDEFu);
    EXPECT_EQ(be32(p, 20), 12345u);
    EXPECT_EQ(be32(p, 24), 6789012u);

    EXPECT_EQ(byteAt(p, 28), 0x81u);  // one chunk
    EXPECT_EQ(byteAt(p, 29), 202u);
    // The SDES packet must reach exactly to the end. A name of 5 ends at byte 43, one zero makes
    // 44, so the packet has 16 bytes and its length field says 3.
    EXPECT_EQ((be16(p, 30) + 1u) * 4, p.size() - 28);
    EXPECT_EQ(p.size() % 4, 0u);
    EXPECT_EQ(be32(p, 32), 0x11223344u);
    EXPECT_EQ(byteAt(p, 36), 1u);  // CNAME
    const std::size_t kept = std::min<std::size_t>(cnameSize, 255);
    EXPECT_EQ(byteAt(p, 37), kept);
    EXPECT_EQ(p.substr(38, kept), cname.substr(0, kept));
    // The item list ends with a zero byte, then zeros up to the word: 1 to 4 of them.
    const std::size_t tail = p.size() - 38 - kept;
    // A name of 2 ends on a word boundary at byte 40, yet the list still needs its end mark, so a
    // whole word of zeros follows.
    EXPECT_GE(tail, 1u);
    EXPECT_LE(tail, 4u);
    EXPECT_EQ(p.substr(38 + kept), std::string(tail, '\0'));
    EXPECT_TRUE(looksLikeRtcp(p));
  }
}

constexpr std::uint32_t kOurs = 0x0BADF00D;

// The count shares its byte with the version and must stay below 32. The body must be a multiple
// of four bytes, as the division drops a remainder: two words of body give 12 / 4 - 1 = 2.
std::string packet(std::uint8_t count, std::uint8_t type, const std::string& body) {
  std::string p;
  p += static_cast<char>(0x80 | count);
  p += static_cast<char>(type);
  appendBE16(p, static_cast<std::uint16_t>((4 + body.size()) / 4 - 1));
  return p + body;
}
std::string words(std::initializer_list<std::uint32_t> w) {
  std::string s;
  for (auto v : w) appendBE32(s, v);
  return s;
}
std::string rr() { return packet(1, 201, words({0x51, kOurs, 0, 0, 0, 0, 0})); }
std::string pli(std::uint32_t media) { return packet(1, 206, words({0x51, media})); }
// Each entry is two words, the target SSRC and a sequence number in the top byte of the second.
// The media SSRC in front stays 0, so a reader has to look into the entries to find whom the
// request names.
std::string fir(std::initializer_list<std::uint32_t> targets) {
  std::string fci;
  std::uint8_t seq = 1;
  for (auto t : targets) fci += words({t, std::uint32_t(seq++) << 24});
  return packet(4, 206, words({0x51, 0}) + fci);
}
// Same packet type as PLI and FIR but format 15. It carries our SSRC too, so finding that
// somewhere in a packet is not enough to count a request.
std::string remb() { return packet(15, 206, words({0x51, 0}) + "REMB" + words({0x01000A00, kOurs})); }
std::string transportCc() { return packet(15, 205, words({0x51, kOurs, 0x00010002, 0x00000100})); }
std::string nack() { return packet(1, 205, words({0x51, kOurs, 0x00050000})); }
std::string sdes() { return packet(1, 202, words({0x51}) + std::string("\x01\x02hi\0\0", 6) + std::string(2, '\0')); }
std::string bye() { return packet(1, 203, words({0x51})); }

TEST(RtcpKeyRequests, FoundInCompoundsWithWhatBrowsersSend) {
  // A PLI counts whatever SSRC it names, a FIR only if one of its entries names ours. The last two
  // cases are well formed as RTCP but too short for what their format promises, and count for
  // nothing.
  const struct {
    const char* name;
    std::string compound;
    int pli, fir;
  } cases[] = {
      {"PLI alone", pli(kOurs), 1, 0},
      {"RR then PLI", rr() + pli(kOurs), 1, 0},
      {"RR, REMB, PLI with media SSRC 0", rr() + remb() + pli(0), 1, 0},
      {"PLI naming another SSRC still counts (one stream goes out)", rr() + pli(0x1234), 1, 0},
      {"two PLIs", rr() + pli(kOurs) + sdes() + pli(kOurs), 2, 0},
      {"FIR naming us among others", rr() + fir({0x1234, kOurs}), 0, 1},
      {"FIR naming others only", rr() + fir({0x1234, 0x5678}), 0, 0},
      {"FIR and PLI together", rr() + fir({kOurs}) + pli(kOurs), 1, 1},
      {"REMB, transport-cc, NACK, SDES, BYE: no key request", rr() + remb() + transportCc() + nack() + sdes() + bye(),
       0, 0},
      {"generic NACK is not a PLI though its format is 1", nack(), 0, 0},
      {"PLI without its media SSRC word", packet(1, 206, words({0x51})), 0, 0},
      {"FIR whose entry is cut short", rr() + packet(4, 206, words({0x51, 0, kOurs})), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = readKeyRequests(c.compound, kOurs);
    EXPECT_EQ(got.pli, c.pli);
    EXPECT_EQ(got.fir, c.fir);
  }
}

TEST(RtcpKeyRequests, MalformedCompoundsGiveZeros) {
  std::string good = rr() + pli(kOurs) + fir({kOurs});
  // Shows that the undamaged compound is read, so the zeros below come from the damage.
  ASSERT_EQ(readKeyRequests(good, kOurs).pli, 1);
  std::string wrongVersion = good;
  // The PLI's first byte goes from 0x81 to 0x41: version 1, with the count unchanged.
  wrongVersion[rr().size()] = static_cast<char>(0x41);
  std::string overlong = good;
  // This is the low byte of the length: 50 claims 51 words, or 204 bytes, where 32 remain.
  overlong[rr().size() + 3] = 50;  // the PLI claims more words than there are
  const struct {
    const char* name;
    std::string compound;
  } cases[] = {
      {"empty", ""},
      {"three bytes", "\x80\xce\x00"},
      {"the last packet cut short", good.substr(0, good.size() - 1)},
      {"trailing bytes after the last packet", good + "\x80\xce"},
      {"a packet of another RTP version", wrongVersion},
      {"a length past the end", overlong},
      {"not RTCP", std::string(40, '\xff')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = readKeyRequests(c.compound, kOurs);
    EXPECT_EQ(got.pli, 0);
    EXPECT_EQ(got.fir, 0);
  }
}

TEST(RtcpDemux, RtcpTypesAreTheOnes192To223) {
  auto datagram = [](unsigned first, unsigned second) {
    std::string d(20, '\0');
    d[0] = static_cast<char>(first);
    d[1] = static_cast<char>(second);
    return d;
  };
  // With RTP the top bit of the second byte is the marker, so payload type 96 shows up as 96 or
  // 224 and type 63 as 63 or 191. All of these lie outside 192 to 223. The first byte must also
  // carry version 2, which rules out STUN and DTLS.
  const struct {
    const char* name;
    std::string datagram;
    bool rtcp;
  } cases[] = {
      {"SR", datagram(0x80, 200), true},
      {"PSFB", datagram(0x81, 206), true},
      {"lowest", datagram(0x80, 192), true},
      {"highest", datagram(0x80, 223), true},
      {"RTP H.264 (96)", datagram(0x80, 96), false},
      {"RTP with marker (96 | 0x80 = 224)", datagram(0x80, 224), false},
      {"RTP 63 with marker (191)", datagram(0x80, 191), false},
      {"STUN", datagram(0x00, 0x01), false},
      {"DTLS", datagram(0x16, 0xfe), false},
      {"version 1", datagram(0x40, 200), false},
      {"too short for RTCP", std::string("\x80\xc8\x00\x01", 4), false},
  };
  for (const auto& c : cases) EXPECT_EQ(looksLikeRtcp(c.datagram), c.rtcp) << c.name;
}

}  // namespace
}  // namespace host::webrtc
