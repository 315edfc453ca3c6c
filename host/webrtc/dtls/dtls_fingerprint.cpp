#include "webrtc/dtls/dtls_fingerprint.h"

#include <mbedtls/sha256.h>

namespace host::webrtc {

std::string sha256Fingerprint(std::string_view der) {
  unsigned char digest[32];
  mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(der.data()), der.size(), digest, 0);
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(sizeof digest * 3);
  for (unsigned char b : digest) {
    if (!out.empty()) out += ':';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

bool sameFingerprint(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace host::webrtc
