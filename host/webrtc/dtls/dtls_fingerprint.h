#pragma once

#include <string>
#include <string_view>

namespace host::webrtc {

// The SHA-256 of a DER certificate as SDP's a=fingerprint writes it: upper-case hex pairs joined by colons.
std::string sha256Fingerprint(std::string_view der);

// Whether two fingerprints name the same digest; SDP allows either letter case.
bool sameFingerprint(std::string_view a, std::string_view b);

}  // namespace host::webrtc
