#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace host::archive {

// Random access to the bytes of an archive.
class ZipSource {
 public:
  virtual ~ZipSource() = default;
  virtual std::uint64_t size() const = 0;
  // Exactly n bytes from offset; an error when they are not all there.
  virtual Error readAt(std::uint64_t offset, char* buf, size_t n) = 0;
};

// An archive in memory (tests, fuzzing).
std::unique_ptr<ZipSource> memorySource(std::string bytes);

struct ZipEntry {
  std::string name;  // as stored: data from elsewhere, never a path (see entryPath)
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint16_t flags = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t localHeaderOffset = 0;
  std::uint16_t madeBy = 0;              // high byte: the system that wrote the entry (3 = Unix)
  std::uint32_t externalAttributes = 0;  // Unix mode in the high half, DOS/Windows attributes in the low
  bool isDir() const { return !name.empty() && name.back() == '/'; }
  // A symbolic link (Unix mode) or a reparse point (Windows attribute): its content is a target, not data.
  bool isLink() const {
    constexpr std::uint32_t kUnixTypeMask = 0170000, kUnixLink = 0120000, kReparsePoint = 0x400;
    if ((madeBy >> 8) == 3 && ((externalAttributes >> 16) & kUnixTypeMask) == kUnixLink) return true;
    return (externalAttributes & kReparsePoint) != 0;
  }
};

// Reads a ZIP archive's central directory (ZIP64 sizes and offsets included) and extracts stored and
// deflated entries, checking each one's size and CRC-32. Written here because no ZIP library is packaged for
// the Windows build; zlib does the inflating.
class ZipReader {
 public:
  static Result<std::unique_ptr<ZipReader>> open(const std::string& path);
  static Result<std::unique_ptr<ZipReader>> open(std::unique_ptr<ZipSource> source);

  const std::vector<ZipEntry>& entries() const { return entries_; }
  // The first entry with exactly this name, or null.
  const ZipEntry* find(std::string_view name) const;

  // The entry's content, piece by piece, to sink; a sink error stops and is returned.
  Error extract(const ZipEntry& entry, const std::function<Error(std::string_view)>& sink);
  // The entry's content into a file, created or emptied; on failure the file is removed.
  Error extractToFile(const ZipEntry& entry, const std::string& path);

 private:
  explicit ZipReader(std::unique_ptr<ZipSource> source) : source_(std::move(source)) {}
  Error readDirectory();

  std::unique_ptr<ZipSource> source_;
  std::vector<ZipEntry> entries_;
};

// The path under folder for an entry name. Refuses names that could leave the folder or mean something
// else on Windows: empty names, absolute ones, drive letters or any colon, backslashes, ".." and empty or
// "." elements, control characters.
Result<std::string> entryPath(const std::string& folder, std::string_view name);

}  // namespace host::archive
