#include <gtest/gtest.h>

#include <string>

#include "crypto/hmac_sha1.h"

namespace host::crypto {
namespace {

std::string hex(const Sha1Mac& mac) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : mac) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string counting(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += static_cast<char>(i);
  return s;
}

// RFC 2202's HMAC-SHA1 cases: short and long keys (a key beyond the 64-byte block is hashed first), binary
// keys and data, data over one block.
TEST(HmacSha1, MatchesRfc2202Vectors) {
  struct Case {
    std::string key, data, mac;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {counting(1, 25), std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const auto& c : cases) {
    auto mac = hmacSha1(c.key, c.data);
    ASSERT_FALSE(mac.err) << mac.err.text();
    EXPECT_EQ(hex(mac.value), c.mac) << "key of " << c.key.size() << " bytes, data \"" << c.data << "\"";
  }
}

// An empty key and empty data are valid inputs (a STUN peer may send an empty password).
TEST(HmacSha1, EmptyKeyAndData) {
  auto mac = hmacSha1("", "");
  ASSERT_FALSE(mac.err) << mac.err.text();
  EXPECT_EQ(hex(mac.value), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

}  // namespace
}  // namespace host::crypto
