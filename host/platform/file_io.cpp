/*
 * Reads and writes whole files through C stdio, in binary mode.
 */
#include <cstdio>

#include "platform/system.h"

namespace host::platform {

Result<std::string> readFile(const std::string& path) {
  std::FILE* f = openFile(path, "rb");
  if (!f) return fail<std::string>(Error("open " + path + ": cannot open"));
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  // fread gives 0 both at the end and on an error; ferror tells them apart and must be asked
  // before fclose.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return fail<std::string>(Error("read " + path + ": read error"));
  return {std::move(data), {}};
}

Error writeFile(const std::string& path, std::string_view data) {
  std::FILE* f = openFile(path, "wb");
  if (!f) return Error("open " + path + ": cannot open for writing");
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose flushes what stdio still buffers, so a write error may show only here. It stands before
  // ok so that the file is closed even after a short write.
  ok = std::fclose(f) == 0 && ok;
  return ok ? Error() : Error("write " + path + ": write error");
}

}  // namespace host::platform
