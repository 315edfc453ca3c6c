#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"

namespace host::platform {

// n bytes from the system's cryptographic random source.
Result<std::string> randomBytes(size_t n);

}  // namespace host::platform
