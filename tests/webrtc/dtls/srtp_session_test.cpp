/*
 * Checks srtpSession with fixed keys and hand-built packets, no handshake needed. Outgoing RTP is
 * read back by srtpReceiver, which drives libsrtp directly, while RTCP runs between two
 * srtpSession objects holding mirrored keys. Packets are transformed in place and each session
 * remembers what it has accepted, so the tests copy packets before use and try altered ones before
 * the genuine one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "srtp_receiver.h"
#include "webrtc/dtls/srtp_session.h"

namespace host::webrtc {
namespace {

using test::srtpReceiver;

// Key material as the two ends of one DTLS association hold it.
const srtpKeyMaterial hostKeys{std::string(16, '\x11'), std::string(14, '\x22'), std::string(16, '\x33'),
                               std::string(14, '\x44')};
// The same material with the two directions swapped: what one end sends under, the other receives
// under.
const srtpKeyMaterial phoneKeys{hostKeys.remoteKey, hostKeys.remoteSalt, hostKeys.localKey, hostKeys.localSalt};

// The 12-byte fixed header is big-endian: sequence number 100 becomes 00 64, and the default SSRC
// 12 34 ab cd.
std::string rtpPacket(std::uint16_t seq, std::uint32_t ssrc = 0x1234abcd) {
  std::string p = {'\x80', '\x60', static_cast<char>(seq >> 8), static_cast<char>(seq)};
  p += std::string("\x00\x01\x5f\x90", 4);  // timestamp
  for (int shift = 24; shift >= 0; shift -= 8) p += static_cast<char>(ssrc >> shift);
  p += "an H.264 fragment's bytes";
  return p;
}

// A receiver report with one block, from the phone.
std::string rtcpReceiverReport() {
  // The length field counts 32-bit words minus one: 7 means 32 bytes, here 8 + 4 + 20. The
  // explicit size keeps the zero byte from ending the string.
  std::string p("\x81\xc9\x00\x07\xfe\xdc\xba\x98", 8);
  p += std::string("\x12\x34\xab\xcd", 4);
  p += std::string(20, '\x05');
  return p;
}

// ASSERT cannot be used in a function that returns a value, so a failure is only recorded here and
// the callers assert on the pointer.
std::unique_ptr<srtpSession> session(const srtpKeyMaterial& keys) {
  auto made = srtpSession::create(keys);
  EXPECT_FALSE(made.err) << made.err.text();
  return std::move(made.value);
}

TEST(SrtpSession, RtpThatWeProtectUnprotectsUnderOurKeyOnly) {
  auto host = session(hostKeys);
  ASSERT_TRUE(host);
  srtpReceiver phone(hostKeys.localKey, hostKeys.localSalt);
  srtpReceiver wrongKey(hostKeys.remoteKey, hostKeys.remoteSalt);
  ASSERT_TRUE(phone.ok() && wrongKey.ok());
  // The step from 65535 to 0 wraps the sequence number; both ends must count the rollover, which
  // enters the tag and the keystream, for the last packet to pass.
  for (std::uint16_t seq : {100, 101, 102, 65535, 0}) {
    SCOPED_TRACE(seq);
    std::string original = rtpPacket(seq);
    std::string packet = original;
    ASSERT_TRUE(host->protectRtp(packet));
    EXPECT_EQ(packet.size(), original.size() + srtpSession::rtpTagSize);
    EXPECT_EQ(packet.substr(0, 12), original.substr(0, 12));           // the header stays readable
    EXPECT_NE(packet.substr(12, original.size() - 12), original.substr(12));  // the payload does not
    std::string other = packet;
    EXPECT_FALSE(wrongKey.unprotectRtp(other));
    ASSERT_TRUE(phone.unprotectRtp(packet));
    EXPECT_EQ(packet, original);
  }
}

TEST(SrtpSession, TamperedRtpIsRefused) {
  auto host = session(hostKeys);
  ASSERT_TRUE(host);
  srtpReceiver phone(hostKeys.localKey, hostKeys.localSalt);
  std::string protectedPacket = rtpPacket(7);
  ASSERT_TRUE(host->protectRtp(protectedPacket));
  struct flipCase {
    const char* where;
    std::size_t at;
  };
  const flipCase flips[] = {{"marker and payload type", 1}, {"sequence number", 3}, {"timestamp", 6},
                            {"payload", 20}, {"tag", protectedPacket.size() - 1}};
  // The intact packet must come last: once sequence number 7 is accepted, altered copies still
  // carrying it would be refused as replays, whatever their tag.
  for (const auto& f : flips) {
    SCOPED_TRACE(f.where);
    std::string p = protectedPacket;
    p[f.at] ^= 0x01;
    EXPECT_FALSE(phone.unprotectRtp(p));
  }
  std::string cut = protectedPacket.substr(0, protectedPacket.size() - 1);
  EXPECT_FALSE(phone.unprotectRtp(cut));
  // The untouched one still passes: the refusals were for the changes.
  EXPECT_TRUE(phone.unprotectRtp(protectedPacket));
}

TEST(SrtpSession, RtcpCrossesBetweenTheTwoEndsOnce) {
  auto host = session(hostKeys);
  auto phone = session(phoneKeys);
  ASSERT_TRUE(host && phone);
  std::string original = rtcpReceiverReport();
  std::string packet = original;
  ASSERT_TRUE(phone->protectRtcp(packet));
  EXPECT_EQ(packet.size(), original.size() + srtpSession::rtcpTrailerSize);
  std::string replay = packet, tampered = packet;
  // Byte 10 lies past the 8 header bytes that stay in clear, so this changes encrypted data.
  tampered[10] ^= 0x40;
  EXPECT_FALSE(host->unprotectRtcp(tampered));
  ASSERT_TRUE(host->unprotectRtcp(packet));
  EXPECT_EQ(packet, original);
  EXPECT_FALSE(host->unprotectRtcp(replay));
  // Our own RTCP cannot be read back with our own inbound key.
  std::string ours = original;
  ASSERT_TRUE(host->protectRtcp(ours));
  // The refusal must leave the string as it was, since the phone reads the same one next.
  EXPECT_FALSE(host->unprotectRtcp(ours));
  ASSERT_TRUE(phone->unprotectRtcp(ours));
  EXPECT_EQ(ours, original);
}

TEST(SrtpSession, JunkIsRefusedWithoutChange) {
  auto host = session(hostKeys);
  ASSERT_TRUE(host);
  // Seven bytes is one short of an RTCP header; the 40 are long enough and must fail on content.
  for (std::string junk : {std::string(), std::string("\x80"), std::string(7, '\x81'), std::string(40, '\xff')}) {
    std::string before = junk;
    EXPECT_FALSE(host->unprotectRtcp(junk));
    EXPECT_EQ(junk, before);
  }
  std::string shortRtp("\x80\x60\x00", 3);
  EXPECT_FALSE(host->protectRtp(shortRtp));
  EXPECT_EQ(shortRtp.size(), 3u);
}

TEST(SrtpSession, KeysOfTheWrongSizeAreRefused) {
  // Each copy spoils one field, a 15-byte key in one direction and an empty salt in the other.
  srtpKeyMaterial shortKey = hostKeys;
  shortKey.remoteKey.pop_back();
  EXPECT_TRUE(srtpSession::create(shortKey).err);
  srtpKeyMaterial noSalt = hostKeys;
  noSalt.localSalt.clear();
  EXPECT_TRUE(srtpSession::create(noSalt).err);
}

}  // namespace
}  // namespace host::webrtc
