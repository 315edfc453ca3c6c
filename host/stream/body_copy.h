#pragma once

#include <cstdint>

#include "base/error.h"
#include "net/http.h"
#include "platform/file_system.h"

namespace host {

// Streams a request body into a file, piece by piece, never holding it whole. A body longer than limit
// bytes fails the copy (an announced length above it fails before anything is read). Gives the bytes
// written.
Result<std::uint64_t> copyBodyToFile(net::Request& r, platform::File& file, std::uint64_t limit);

}  // namespace host
