#pragma once

#include <map>
#include <string>

#include "crypto/sha256.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace host::test {

// The web client's folder in the source tree (CORVANE_WEB_SOURCE_DIR, set by the build).
inline std::string webSourceDir() { return CORVANE_WEB_SOURCE_DIR; }

// Every file of the client on disk by its path relative to web/, with its bytes: what the build carries
// (all but the top README.md, hidden files and editor backups).
inline std::map<std::string, std::string> webSourceFiles() {
  std::map<std::string, std::string> files;
  auto walk = [&](auto& self, const std::string& dir, const std::string& prefix) -> void {
    auto entries = platform::listDir(dir);
    if (!entries.ok()) return;
    for (const auto& e : entries.value) {
      if (e.name.front() == '.' || e.name.back() == '~' || (prefix.empty() && e.name == "README.md")) continue;
      const std::string path = dir + "/" + e.name;
      if (e.info.isDir) {
        self(self, path, prefix + e.name + "/");
      } else if (auto bytes = platform::readFile(path); bytes.ok()) {
        files[prefix + e.name] = bytes.value;
      }
    }
  };
  walk(walk, webSourceDir(), "");
  return files;
}

// The strong ETag of bytes: their SHA-256 in hex, quoted.
inline std::string quotedSha256(const std::string& bytes) {
  return "\"" + crypto::toHex(crypto::sha256(bytes).value) + "\"";
}

}  // namespace host::test
