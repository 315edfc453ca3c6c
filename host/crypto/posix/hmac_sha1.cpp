#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "crypto/hmac_sha1.h"

namespace host::crypto {

Result<Sha1Mac> hmacSha1(std::string_view key, std::string_view data) {
  Sha1Mac mac{};
  unsigned int length = 0;
  // HMAC() copies nothing back on failure; a key of zero length is valid and still needs a non-null pointer.
  static const unsigned char none = 0;
  const void* k = key.empty() ? static_cast<const void*>(&none) : key.data();
  if (!HMAC(EVP_sha1(), k, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), mac.data(), &length) ||
      length != mac.size())
    return fail<Sha1Mac>(Error("hmac-sha1: OpenSSL failed"));
  return {mac, {}};
}

}  // namespace host::crypto
