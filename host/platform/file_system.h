#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace host::platform {

// The user's home folder (USERPROFILE on Windows, HOME elsewhere); empty when the variable is unset.
std::string homeDir();

// What the file system says about one path; symbolic links are followed.
struct PathInfo {
  bool isDir = false;
  bool isRegular = false;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since 1970-01-01 UTC
  std::int64_t modifiedNs = 0;  // the same moment in nanoseconds, as finely as the file system keeps it
};

// An error when the path does not exist or cannot be examined.
Result<PathInfo> statPath(const std::string& path);

// One entry of a folder.
struct DirEntry {
  std::string name;
  PathInfo info;
  bool infoOk = false;  // false when the entry vanished or could not be examined
};

// The entries of a folder (without "." and ".."), in no particular order.
Result<std::vector<DirEntry>> listDir(const std::string& path);

// An open file, closed when the object goes away. Reads and writes go straight to the system.
class File {
 public:
  virtual ~File() = default;
  // Up to n bytes; 0 at the end of the file.
  virtual Result<size_t> read(char* buf, size_t n) = 0;
  virtual Error write(std::string_view data) = 0;
  virtual Error seek(std::uint64_t offset) = 0;
  // Closes now, reporting what the system says about the last writes.
  virtual Error close() = 0;
};

Result<std::unique_ptr<File>> openForRead(const std::string& path);
// Opens for writing, creating the file or emptying it.
Result<std::unique_ptr<File>> openForWrite(const std::string& path);

// The outcome of creating a file that must not exist yet.
struct NewFile {
  std::unique_ptr<File> file;
  bool exists = false;  // the path was taken (by a file, a folder or anything else)
  Error err;            // set whenever file is null
};

// Creates the file for reading and writing only when nothing is at path yet; two callers racing for one
// path never both succeed.
NewFile createNewFile(const std::string& path);

}  // namespace host::platform
