#include <windows.h>
#include <bcrypt.h>

#include "crypto/hmac_sha1.h"

#include <algorithm>
#include <string>

namespace host::crypto {

namespace {
// One HMAC provider for the process; hashes made from it on several threads at once are allowed.
BCRYPT_ALG_HANDLE provider() {
  static BCRYPT_ALG_HANDLE handle = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA1_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
      h = nullptr;
    return h;
  }();
  return handle;
}

PUCHAR bytes(std::string_view s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); }
}  // namespace

Result<Sha1Mac> hmacSha1(std::string_view key, std::string_view data) {
  Sha1Mac mac{};
  if (!provider()) return fail<Sha1Mac>(Error("hmac-sha1: no BCrypt HMAC provider"));
  if (key.size() > 0xffffffffu) return fail<Sha1Mac>(Error("hmac-sha1: key too long"));
  BCRYPT_HASH_HANDLE hash = nullptr;
  static UCHAR none = 0;
  NTSTATUS status = BCryptCreateHash(provider(), &hash, nullptr, 0, key.empty() ? &none : bytes(key),
                                     static_cast<ULONG>(key.size()), 0);
  // BCryptHashData takes a ULONG length, so very large data goes in slices.
  while (BCRYPT_SUCCESS(status) && !data.empty()) {
    ULONG n = static_cast<ULONG>(std::min<size_t>(data.size(), 1u << 30));
    status = BCryptHashData(hash, bytes(data), n, 0);
    data.remove_prefix(n);
  }
  if (BCRYPT_SUCCESS(status)) status = BCryptFinishHash(hash, mac.data(), mac.size(), 0);
  if (hash) BCryptDestroyHash(hash);
  if (!BCRYPT_SUCCESS(status))
    return fail<Sha1Mac>(Error("hmac-sha1: BCrypt status " + std::to_string(static_cast<long>(status))));
  return {mac, {}};
}

}  // namespace host::crypto
