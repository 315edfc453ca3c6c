#pragma once

#include <string_view>

#include "base/error.h"

namespace host::platform::win32 {

// "what: <system message for code>"; code is a GetLastError() value.
Error osError(std::string_view what, unsigned long code);

}  // namespace host::platform::win32
