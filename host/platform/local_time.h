#pragma once

#include <ctime>

namespace host::platform {

// The local calendar time of t (seconds since 1970-01-01 UTC); safe from any thread. All fields zero when
// the system cannot tell.
std::tm localTime(std::time_t t);

}  // namespace host::platform
