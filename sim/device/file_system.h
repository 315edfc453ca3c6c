#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace devicesim {

// The small in-memory file system of one simulated device.
class FileSystem {
 public:
  struct Stat {
    bool exists = false;
    bool directory = false;
    uint64_t size = 0;
    uint32_t mode = 0;  // st_mode as Android reports it, 0 when absent
    uint32_t mtime = 0;
  };

  FileSystem();

  static std::string normalize(const std::string& path);

  Stat stat(const std::string& path) const;
  bool isFile(const std::string& path) const;
  bool isDirectory(const std::string& path) const;
  std::optional<std::string> read(const std::string& path) const;
  // Writes a regular file, creating missing parent folders as adbd does.
  void write(const std::string& path, std::string bytes, uint32_t mode = 0644, uint32_t mtime = 0);
  bool remove(const std::string& path);
  void makeDirectories(const std::string& path);
  // Names directly inside a folder (files and folders), sorted.
  std::vector<std::string> list(const std::string& dir) const;
  // Every regular file with its size, for the introspection endpoint.
  std::vector<std::pair<std::string, uint64_t>> allFiles() const;

 private:
  struct File {
    std::string bytes;
    uint32_t mode = 0644;
    uint32_t mtime = 0;
  };
  std::map<std::string, File> files_;
  std::set<std::string> dirs_;
};

}  // namespace devicesim
