#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace devicesim::standin {

// This program's own file, UTF-8.
std::string selfPath();
// A UTF-8 path as a path object (wide on Windows).
inline std::filesystem::path pathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string utf8FromPath(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
// The command-line arguments after the program name, as UTF-8 (on Windows read from the wide command line).
std::vector<std::string> utf8Arguments(int argc, char** argv);
// Standard output and error carry bytes unchanged (Windows would otherwise turn "\n" into "\r\n").
void useBinaryOutput();

}  // namespace devicesim::standin
