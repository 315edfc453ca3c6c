#pragma once

// A request body sent from a file, shared by each system's HTTP client; included by host/net sources only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/file_system.h"

namespace host::net::detail {

// Reads the file piece by piece; its length is fixed when it is opened, and a file that grows or shrinks
// while it is sent is an error rather than a body that disagrees with its announced length.
class BodyFile {
 public:
  static Result<std::unique_ptr<BodyFile>> open(const std::string& path);

  std::uint64_t size() const { return size_; }
  // The next piece; empty at the end.
  Result<std::string_view> next();

 private:
  BodyFile(std::unique_ptr<platform::File> file, std::uint64_t size)
      : file_(std::move(file)), size_(size), buf_(256 * 1024) {}

  std::unique_ptr<platform::File> file_;
  std::uint64_t size_;
  std::uint64_t read_ = 0;
  std::vector<char> buf_;
};

}  // namespace host::net::detail
