#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace relay {

using host::Result;

// n random bytes from the system's source as 2n lower-case hex digits: host ids, secrets, tokens, sids.
host::Result<std::string> randomHex(size_t n);
// A uniform number below bound from the same source.
host::Result<std::uint32_t> randomBelow(std::uint32_t bound);
// The SHA-256 of text as hex digits: what is kept of secrets and sessions.
std::string sha256Hex(std::string_view text);
// Equality whose time depends only on the lengths, for comparing stored digests.
bool sameSecret(std::string_view a, std::string_view b);

// PBKDF2-HMAC-SHA256 of a password, as hex digits.
struct PasswordHash {
  std::string salt;  // hex
  std::string hash;  // hex
  int rounds = 0;
};
inline constexpr int kPasswordRounds = 600000;
host::Result<PasswordHash> hashPassword(std::string_view password, int rounds = kPasswordRounds);
bool passwordMatches(std::string_view password, const PasswordHash& stored);

}  // namespace relay
