/*
 * Makes random tokens and numbers, digests of secrets, and salted password hashes. Binary results
 * travel as lower-case hex text, and fromHex turns a salt back into bytes before key derivation.
 * hashPassword and passwordMatches share the same pbkdf2 step, so a check must repeat the salt and
 * rounds kept with the hash.
 */
#include "secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <vector>

#include "crypto/sha256.h"
#include "platform/random.h"

namespace relay {

namespace {

std::string hex(const unsigned char* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 15]);
  }
  return out;
}

std::string fromHex(std::string_view s) {
  // Expects the lower-case digits that hex writes: "4f" gives 4 * 16 + 15 = 79. The loop below
  // drops an odd last digit.
  auto val = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<char>(val(s[i]) * 16 + val(s[i + 1])));
  return out;
}

Result<std::string> pbkdf2(std::string_view password, const std::string& salt, int rounds) {
  unsigned char key[32];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), rounds,
                        EVP_sha256(), sizeof key, key) != 1)
    return host::fail<std::string>(host::Error("PBKDF2 failed"));
  return {hex(key, sizeof key), {}};
}

}  // namespace

Result<std::string> randomHex(size_t n) {
  auto bytes = host::platform::randomBytes(n);
  if (!bytes.ok()) return host::fail<std::string>(bytes.err);
  return {hex(reinterpret_cast<const unsigned char*>(bytes.value.data()), n), {}};
}

// bound must not be 0, as it is a divisor. For bound 10 the limit is 4294967290, so the top six
// values are drawn again and each remainder has 429496729 sources.
Result<std::uint32_t> randomBelow(std::uint32_t bound) {
  // Rejection keeps every value equally likely.
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  while (true) {
    auto bytes = host::platform::randomBytes(4);
    if (!bytes.ok()) return host::fail<std::uint32_t>(bytes.err);
    std::uint32_t v = 0;
    // unsigned char keeps bytes from 0x80 up from being sign-extended over the higher bits of v.
    for (unsigned char c : bytes.value) v = v << 8 | c;
    if (v < limit) return {v % bound, {}};
  }
}

std::string sha256Hex(std::string_view text) {
  auto d = host::crypto::sha256(text);
  return host::crypto::toHex(d.value);
}

bool sameSecret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Result<PasswordHash> hashPassword(std::string_view password, int rounds) {
  auto salt = randomHex(16);
  if (!salt.ok()) return host::fail<PasswordHash>(salt.err);
  auto hash = pbkdf2(password, fromHex(salt.value), rounds);
  if (!hash.ok()) return host::fail<PasswordHash>(hash.err);
  return {PasswordHash{salt.value, hash.value, rounds}, {}};
}

bool passwordMatches(std::string_view password, const PasswordHash& stored) {
  // A default PasswordHash has 0 rounds and so matches no password.
  if (stored.rounds <= 0) return false;
  auto hash = pbkdf2(password, fromHex(stored.salt), stored.rounds);
  return hash.ok() && sameSecret(hash.value, stored.hash);
}

}  // namespace relay
