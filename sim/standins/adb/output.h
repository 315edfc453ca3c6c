#pragma once

#include <cstdio>
#include <string_view>

namespace devicesim::standin {

// Standard output and error as bytes (no newline translation on Windows), flushed at once so that a reader
// of a long-running shell sees each piece as it comes.
inline void writeOut(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}
inline void writeErr(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace devicesim::standin
