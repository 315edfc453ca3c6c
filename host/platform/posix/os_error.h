#pragma once

#include <string_view>

#include "base/error.h"

namespace host::platform::posix {

// "what: <system message for err>".
Error osError(std::string_view what, int err);

}  // namespace host::platform::posix
