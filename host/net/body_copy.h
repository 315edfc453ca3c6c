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

#include <memory>

#include "net/temp_file.h"

namespace host {

// A request body saved whole in a temporary file (removed with the object).
struct receivedBody {
  std::unique_ptr<TempFile> file;
  std::uint64_t size = 0;
};

// Why a body could not be saved: no temporary file, or the copy failed (cut short, over the limit).
enum class receiveFailure { none, tempFile, copy };

// Streams the body of r into a new temporary file named with prefix and suffix, at most limit bytes.
receivedBody receiveBodyToTemp(net::Request& r, const std::string& prefix, const std::string& suffix,
                               std::uint64_t limit, receiveFailure& failure);

}  // namespace host
