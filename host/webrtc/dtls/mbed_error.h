#pragma once

#include <string_view>

#include "base/error.h"

namespace host::webrtc {

// mbedTLS's negative return code as an error: "what: text (-0xNNNN)".
Error mbedError(std::string_view what, int code);

}  // namespace host::webrtc
