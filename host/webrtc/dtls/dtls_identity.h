#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace host::webrtc {

// An ECDSA P-256 key with its self-signed certificate, both DER. Peers trust it through the fingerprint in
// the SDP, not through a chain, so the names and dates only have to look sane to browsers.
struct dtlsIdentity {
  std::string certificateDer;
  std::string privateKeyDer;
  std::string fingerprint;  // sha256Fingerprint(certificateDer)
};

// A new identity named CN=commonName, valid from a day before `now` for 30 days.
Result<std::shared_ptr<const dtlsIdentity>> makeDtlsIdentity(
    std::string_view commonName, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The host's identity, made on first use and then the same for the life of the process; thread-safe. Null
// only when the key could not be made (no random source).
std::shared_ptr<const dtlsIdentity> processDtlsIdentity();

// The SHA-256 of the DER certificate, "AB:CD:...".
std::string dtlsFingerprint(const dtlsIdentity& id);

}  // namespace host::webrtc
