/*
 * Derives the SRTP keys from the handshake's secrets: exportSrtpKeys runs the TLS PRF, and
 * splitSrtpKeys cuts its output and assigns the halves by role.
 */
#include "webrtc/dtls/srtp_key_export.h"

#include <mbedtls/ssl.h>

#include "webrtc/dtls/mbed_error.h"

namespace host::webrtc {
namespace {
constexpr std::size_t keyLen = 16, saltLen = 14;
}

// The pieces start at 0, 16, 32 and 46. The input must hold all 60 bytes: substr throws if a start
// lies past the end and otherwise returns a short piece.
srtpKeyMaterial splitSrtpKeys(std::string_view exported, bool weAreClient) {
  std::string clientKey(exported.substr(0, keyLen));
  std::string serverKey(exported.substr(keyLen, keyLen));
  std::string clientSalt(exported.substr(2 * keyLen, saltLen));
  std::string serverSalt(exported.substr(2 * keyLen + saltLen, saltLen));
  if (weAreClient) return {clientKey, clientSalt, serverKey, serverSalt};
  return {serverKey, serverSalt, clientKey, clientSalt};
}

Result<srtpKeyMaterial> exportSrtpKeys(const dtlsExportSecrets& secrets, bool weAreClient) {
  unsigned char out[2 * (keyLen + saltLen)];
  int rc = mbedtls_ssl_tls_prf(static_cast<mbedtls_tls_prf_types>(secrets.prfType), secrets.masterSecret.data(),
                               secrets.masterSecret.size(), "EXTRACTOR-dtls_srtp", secrets.randoms.data(),
                               secrets.randoms.size(), out, sizeof out);
  if (rc != 0) return fail<srtpKeyMaterial>(mbedError("exporting the SRTP keys", rc));
  return {splitSrtpKeys(std::string_view(reinterpret_cast<const char*>(out), sizeof out), weAreClient), {}};
}

}  // namespace host::webrtc
