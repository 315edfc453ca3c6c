#pragma once

#include <array>
#include <optional>
#include <string>

#include "base/error.h"

namespace host::webrtc {

// SRTP_AES128_CM_HMAC_SHA1_80's master key and salt for each direction.
struct srtpKeyMaterial {
  std::string localKey, localSalt, remoteKey, remoteSalt;  // 16 + 14 bytes each
};

// What the DTLS handshake leaves for the RFC 5705 exporter: the master secret and both hellos' randoms.
struct dtlsExportSecrets {
  std::array<unsigned char, 48> masterSecret{};
  std::array<unsigned char, 64> randoms{};  // client_random then server_random
  int prfType = 0;                          // mbedtls_tls_prf_types
};

// RFC 5764's keys: 60 bytes from the exporter labelled "EXTRACTOR-dtls_srtp" (no context), laid out as
// client key | server key | client salt | server salt; "local" is the client's half when we are the client.
Result<srtpKeyMaterial> exportSrtpKeys(const dtlsExportSecrets& secrets, bool weAreClient);

// The split alone, for a 60-byte exporter output from elsewhere.
srtpKeyMaterial splitSrtpKeys(std::string_view exported, bool weAreClient);

}  // namespace host::webrtc
