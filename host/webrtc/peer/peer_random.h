#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace host::webrtc {

// From the system's cryptographic source: ICE credentials must not be guessable.
Result<std::string> randomIceText(std::size_t length);  // ICE's characters: letters, digits, '+', '/'
Result<std::uint64_t> randomU64();

}  // namespace host::webrtc
