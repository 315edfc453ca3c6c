#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"
#include "crypto/sha256.h"

namespace host::net {

// Told after each piece written: the bytes so far and the announced length (0 when the server gave none).
using DownloadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct DownloadOptions {
  DownloadProgress progress;
  // The download fails when no byte arrives for this long; none when unset.
  std::optional<std::chrono::milliseconds> stallLimit;
};

struct Downloaded {
  std::uint64_t bytes = 0;
  crypto::Sha256Digest sha256{};  // of the bytes written
};

// GETs url (redirects followed, no overall time limit) into path. The body goes to path + ".part" first, which
// is renamed over path at the end; on any failure neither is left behind. A status other than 200 is the
// error "HTTP <status>".
Result<Downloaded> downloadFile(const std::string& url, const std::string& path, const DownloadOptions& options = {});

}  // namespace host::net
