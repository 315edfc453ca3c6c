#include "platform/file_system.h"
#include "platform/system.h"
#include "stream/files/files.h"

namespace host {

const std::map<std::string, std::string>& phoneDirs() {
  static const std::map<std::string, std::string> dirs = {
      {"下載", "/sdcard/Download"},
      {"截圖", "/sdcard/Pictures/Screenshots"},
  };
  return dirs;
}

// Without a home folder the joined paths would be relative to wherever the host runs: offer nothing.
std::map<std::string, std::string> deskDirs() {
  std::string home = platform::homeDir();
  if (home.empty()) return {};
  return {
      {"桌面", platform::joinPath(home, "Desktop")},
      {"下載", platform::joinPath(home, "Downloads")},
  };
}

std::string uploadDir() {
  std::string home = platform::homeDir();
  if (home.empty()) return {};
  return platform::joinPath(platform::joinPath(home, "Downloads"), "Corvane");
}

}  // namespace host
