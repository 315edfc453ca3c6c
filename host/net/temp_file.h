#pragma once

#include <memory>
#include <string>

#include "base/error.h"

namespace host {

// A new file in the temporary folder that is removed when the object goes away, on every way out.
class TempFile {
 public:
  static Result<std::unique_ptr<TempFile>> create(const std::string& prefix, const std::string& suffix = "");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace host
