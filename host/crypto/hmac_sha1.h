#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace host::crypto {

using Sha1Mac = std::array<std::uint8_t, 20>;

// HMAC-SHA1 (RFC 2104) of data under key, in one call: STUN's MESSAGE-INTEGRITY. The system's implementation
// does the work (OpenSSL on Linux, BCrypt on Windows).
Result<Sha1Mac> hmacSha1(std::string_view key, std::string_view data);

}  // namespace host::crypto
