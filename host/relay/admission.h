#pragma once

#include <cstdint>
#include <string>

namespace host {

// A phone token is admitted while the relay lists it in tokenSet and its phone's exp (when above 0) has not
// passed: exp equal to nowMs still admits.
bool tokenAdmitted(const std::string& k, std::int64_t nowMs);

// The current time in milliseconds since 1970-01-01 UTC.
std::int64_t nowMillis();

}  // namespace host
