#pragma once

#include <filesystem>
#include <string>

#include "platform/system.h"

namespace host::test {

// A fresh folder under the temporary folder, removed with everything in it when the test ends.
class TempFolder {
 public:
  TempFolder() {
    auto file = platform::createTempFile("hosttest");
    path_ = file.value + ".d";
    platform::removeFile(file.value);
    std::filesystem::create_directories(std::filesystem::u8path(path_));
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::u8path(path_), ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  void makeDirs(const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::u8path(path_) / std::filesystem::u8path(relative));
  }

 private:
  std::string path_;
};

}  // namespace host::test
