/*
 * Hashes a whole string in one call through the incremental Sha256 class, and writes digests as
 * text.
 */
#include "crypto/sha256.h"

namespace host::crypto {

Result<Sha256Digest> sha256(std::string_view data) {
  Sha256 hash;
  hash.update(data);
  return hash.finish();
}

std::string toHex(const Sha256Digest& digest) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (auto b : digest) {
    // High four bits first: 0x3a gives "3a".
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace host::crypto
