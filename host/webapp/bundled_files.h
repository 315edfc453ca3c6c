#pragma once

#include <cstddef>
#include <span>

namespace host::webapp {

// One file of web/ as the build carries it (cmake/WebBundle.cmake generates the table).
struct BundledFile {
  const char* path;  // relative to web/, "/" between folders
  const unsigned char* bytes;
  std::size_t size;
  const char* etag;  // the SHA-256 of the bytes in hex, quoted
};

// Every carried file, sorted by path.
std::span<const BundledFile> bundledFiles();

}  // namespace host::webapp
