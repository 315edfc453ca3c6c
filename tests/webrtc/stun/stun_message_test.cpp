#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "webrtc/stun/rfc5769_samples.h"
#include "webrtc/stun/stun_attributes.h"
#include "webrtc/stun/stun_message.h"

namespace host::webrtc {
namespace {

const stunTransaction sampleTransaction{0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae};

netAddress addr(std::string_view ip, std::uint16_t port) { return *netAddress::parse(ip, port); }

// RFC 5769's samples, rebuilt from the parameters the RFC gives: every byte, integrity and fingerprint
// included, must come out as published; parsed back, each check passes with the password and fails without.
TEST(StunMessage, Rfc5769SamplesBuildAndCheckByteForByte) {
  struct Case {
    const char* name;
    const std::string& wire;
    stunMessage msg;
  };
  stunMessage request;
  request.transaction = sampleTransaction;
  request.add(stunAttr::software, "STUN test client");
  request.add(stunAttr::priority, u32Value(0x6e0001ff));
  request.add(stunAttr::iceControlled, u64Value(0x932ff9b151263b36));
  request.add(stunAttr::username, "evtj:h6vY");
  auto response = [](const netAddress& mapped) {
    stunMessage m;
    m.cls = stunClass::success;
    m.transaction = sampleTransaction;
    m.add(stunAttr::software, "test vector");
    m.add(stunAttr::xorMappedAddress, xorAddressValue(mapped, sampleTransaction));
    return m;
  };
  const Case cases[] = {
      {"request", rfc5769::request, request},
      {"IPv4 response", rfc5769::responseV4, response(addr("192.0.2.1", 32853))},
      {"IPv6 response", rfc5769::responseV6, response(addr("2001:db8:1234:5678:11:2233:4455:6677", 32853))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(buildStun(c.msg, rfc5769::password, true, ' '), c.wire);
    auto parsed = parseStun(c.wire);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->cls, c.msg.cls);
    EXPECT_EQ(parsed->method, stunBinding);
    EXPECT_EQ(parsed->transaction, sampleTransaction);
    EXPECT_TRUE(stunIntegrityOk(c.wire, *parsed, rfc5769::password));
    EXPECT_FALSE(stunIntegrityOk(c.wire, *parsed, "VOkJxbRl1RmTxUk/WvJxBT"));
    EXPECT_TRUE(stunFingerprintOk(c.wire, *parsed));
    for (const auto& want : c.msg.attributes) {
      const stunAttribute* got = parsed->find(want.type);
      ASSERT_TRUE(got) << "attribute " << want.type;
      EXPECT_EQ(got->value, want.value) << "attribute " << want.type;
    }
  }
}

TEST(StunMessage, Rfc5769MappedAddresses) {
  for (const auto& [wire, want] : {std::pair{rfc5769::responseV4, std::string("192.0.2.1:32853")},
                                   std::pair{rfc5769::responseV6,
                                             std::string("[2001:db8:1234:5678:11:2233:4455:6677]:32853")}}) {
    auto m = parseStun(wire);
    ASSERT_TRUE(m);
    auto a = readXorAddress(m->find(stunAttr::xorMappedAddress)->value, m->transaction);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text(), want);
  }
}

// Any one byte changed anywhere in the signed request is caught: by the parser, the integrity or the
// fingerprint (both cover the padding bytes too).
TEST(StunMessage, EveryAlteredByteOfTheSampleIsCaught) {
  const std::string& wire = rfc5769::request;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    std::string bad = wire;
    bad[i] = static_cast<char>(bad[i] ^ 0x04);
    auto m = parseStun(bad);
    bool accepted = m && stunIntegrityOk(bad, *m, rfc5769::password) && stunFingerprintOk(bad, *m);
    EXPECT_FALSE(accepted) << "byte " << i;
  }
}

// The class bits sit apart in the type field (bits 4 and 8): each class's type on the wire and back.
TEST(StunMessage, TypeCarriesMethodAndClass) {
  struct Case {
    stunClass cls;
    std::uint16_t method;
    std::uint16_t wireType;
  };
  const Case cases[] = {{stunClass::request, stunBinding, 0x0001},
                        {stunClass::indication, stunBinding, 0x0011},
                        {stunClass::success, stunBinding, 0x0101},
                        {stunClass::error, stunBinding, 0x0111},
                        {stunClass::request, 0x0003, 0x0003},   // TURN Allocate
                        {stunClass::success, 0x00ff, 0x03ef}};  // every bit a first byte of 0..3 leaves
  for (const auto& c : cases) {
    stunMessage m;
    m.cls = c.cls;
    m.method = c.method;
    std::string wire = buildStun(m, std::nullopt, false);
    ASSERT_EQ(wire.size(), 20u);
    EXPECT_EQ((static_cast<std::uint8_t>(wire[0]) << 8 | static_cast<std::uint8_t>(wire[1])), c.wireType);
    auto back = parseStun(wire);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cls, c.cls);
    EXPECT_EQ(back->method, c.method);
  }
}

// A message to take apart in the malformed cases: header, USERNAME of 5 bytes (3 of padding), FINGERPRINT.
std::string smallMessage() {
  stunMessage m;
  m.transaction = sampleTransaction;
  m.add(stunAttr::username, "ab:cd");
  return buildStun(m, std::nullopt, true);
}

void setLength(std::string& s, std::size_t n) {
  s[2] = static_cast<char>(n >> 8);
  s[3] = static_cast<char>(n);
}

TEST(StunMessage, MalformedInputsAreRefused) {
  const std::string good = smallMessage();
  ASSERT_TRUE(parseStun(good));
  struct Case {
    const char* name;
    std::string wire;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", ""});
  cases.push_back({"short header", good.substr(0, 19)});
  {
    std::string s = good;
    s[0] = static_cast<char>(0x40);
    cases.push_back({"top bits of the type set", s});
  }
  {
    std::string s = good;
    s[4] = 0x22;
    cases.push_back({"wrong cookie", s});
  }
  {
    std::string s = good;
    setLength(s, good.size() - 20 + 4);
    cases.push_back({"length past the datagram", s});
  }
  {
    std::string s = good + std::string(4, '\0');
    cases.push_back({"datagram past the length", s});
  }
  {
    std::string s = good.substr(0, good.size() - 2);
    setLength(s, s.size() - 20);
    cases.push_back({"length not a multiple of 4", s});
  }
  {
    std::string s = good.substr(0, 20 + 4 + 5);  // USERNAME without its padding
    s += std::string(3, '\0');
    s[20 + 3] = 9;  // value length 9: past the end once padded
    setLength(s, s.size() - 20);
    cases.push_back({"attribute past the end", s});
  }
  {
    stunMessage m;
    m.add(stunAttr::messageIntegrity, std::string(16, 'x'));
    std::string s = buildStun(m, std::nullopt, false);
    // buildStun drops MESSAGE-INTEGRITY from the list; write one of the wrong size by hand.
    s += std::string("\x00\x08\x00\x10", 4) + std::string(16, 'x');
    setLength(s, s.size() - 20);
    cases.push_back({"integrity of 16 bytes", s});
  }
  {
    std::string s = good.substr(0, good.size() - 8);
    s += std::string("\x80\x28\x00\x08", 4) + std::string(8, 'x');
    setLength(s, s.size() - 20);
    cases.push_back({"fingerprint of 8 bytes", s});
  }
  {
    std::string s = good + std::string("\x00\x06\x00\x00", 4);
    setLength(s, s.size() - 20);
    cases.push_back({"attribute after the fingerprint", s});
  }
  for (const auto& c : cases) EXPECT_FALSE(parseStun(c.wire)) << c.name;
}

// Unknown attributes are kept for the caller to judge; what follows MESSAGE-INTEGRITY, other than
// FINGERPRINT, is ignored (it is outside the integrity's protection).
TEST(StunMessage, UnknownAttributesKeptAndOnesAfterIntegrityIgnored) {
  stunMessage m;
  m.transaction = sampleTransaction;
  m.add(0x7777, "required?");
  m.add(0xC001, "optional");
  std::string wire = buildStun(m, std::string_view("key"), false);
  // Written by hand: buildStun puts nothing after the integrity but FINGERPRINT.
  wire += std::string("\x00\x06\x00\x04", 4) + "late";
  wire += std::string("\x80\x28\x00\x04", 4) + std::string(4, '\0');
  setLength(wire, wire.size() - 20);
  auto parsed = parseStun(wire);
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(parsed->find(0x7777));
  EXPECT_EQ(parsed->find(0x7777)->value, "required?");
  EXPECT_TRUE(parsed->has(0xC001));
  EXPECT_FALSE(parsed->has(stunAttr::username));
  EXPECT_TRUE(parsed->has(stunAttr::fingerprint));
  // The integrity covers what comes before it, whatever the length field says about the rest.
  EXPECT_TRUE(stunIntegrityOk(wire, *parsed, "key"));
  EXPECT_FALSE(stunFingerprintOk(wire, *parsed));
}

TEST(StunMessage, LooksLikeStunTellsTheMultiplexedProtocolsApart) {
  std::string dtls = std::string("\x16\xfe\xfd", 3) + std::string(30, '\0');
  std::string rtp = std::string("\x80\x60", 2) + std::string(30, '\0');
  std::string stunNoCookie = rfc5769::request;
  stunNoCookie[7] = 0;
  EXPECT_TRUE(looksLikeStun(rfc5769::request));
  EXPECT_TRUE(looksLikeStun(rfc5769::responseV6));
  EXPECT_FALSE(looksLikeStun(dtls));
  EXPECT_FALSE(looksLikeStun(rtp));
  EXPECT_FALSE(looksLikeStun(stunNoCookie));
  EXPECT_FALSE(looksLikeStun(rfc5769::request.substr(0, 19)));
}

TEST(StunAttributes, ValuesRoundTripAndWrongSizesAreRefused) {
  for (const char* ip : {"203.0.113.7", "::1", "fe80::1:2:3:4"}) {
    auto a = addr(ip, 61000);
    auto back = readXorAddress(xorAddressValue(a, sampleTransaction), sampleTransaction);
    ASSERT_TRUE(back) << ip;
    EXPECT_EQ(*back, a) << ip;
    // The IPv6 form depends on the transaction id too.
    stunTransaction other = sampleTransaction;
    other[11] ^= 1;
    auto wrong = readXorAddress(xorAddressValue(a, sampleTransaction), other);
    EXPECT_EQ(wrong && *wrong == a, !a.v6) << ip;
  }
  EXPECT_FALSE(readXorAddress(std::string("\x00\x01\x00\x00\x00\x00\x00", 7), sampleTransaction));
  EXPECT_FALSE(readXorAddress(std::string("\x00\x03\x00\x00\x00\x00\x00\x00", 8), sampleTransaction));
  EXPECT_FALSE(readXorAddress(std::string("\x00\x02\x00\x00\x00\x00\x00\x00", 8), sampleTransaction));

  EXPECT_EQ(readU32(u32Value(0x6e0001ff)), 0x6e0001ffu);
  EXPECT_EQ(readU64(u64Value(0x932ff9b151263b36)), 0x932ff9b151263b36u);
  EXPECT_FALSE(readU32("abc"));
  EXPECT_FALSE(readU64("abcdefg"));

  for (int code : {400, 401, 487, 500}) EXPECT_EQ(readErrorCode(errorCodeValue(code, "x")), code);
  EXPECT_EQ(errorCodeValue(487, "Role Conflict").substr(0, 4), std::string("\x00\x00\x04\x57", 4));
  EXPECT_FALSE(readErrorCode(std::string("\x00\x00\x02\x00", 4)));  // class 2 is no error
  EXPECT_FALSE(readErrorCode(std::string("\x00\x00\x04\x64", 4)));  // number 100
  EXPECT_FALSE(readErrorCode(std::string("\x00\x00\x04", 3)));
}

}  // namespace
}  // namespace host::webrtc
