/*
 * Builds a ZIP archive in memory in one pass: each local header and its content go to the output,
 * while the matching central directory record gathers in a second string that is appended last,
 * followed by the end record.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host::test {

// A ZIP archive of stored (uncompressed) entries, for tests that need one from nowhere else.
inline std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // Writes the low byte first, so put(out, 0x04034b50, 4) appends 50 4b 03 04, which starts with
  // "PK".
  auto put = [](std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  std::string out, dir;
  for (const auto& [name, content] : entries) {
    auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    // Read before the local header is written, because the central record must point at that
    // header's first byte.
    std::uint64_t offset = out.size();
    put(out, 0x04034b50, 4), put(out, 20, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 4);
    put(out, crc, 4), put(out, content.size(), 4), put(out, content.size(), 4);
    put(out, name.size(), 2), put(out, 0, 2);
    out += name;
    out += content;
    put(dir, 0x02014b50, 4), put(dir, 20, 2), put(dir, 20, 2), put(dir, 0, 2), put(dir, 0, 2), put(dir, 0, 4);
    put(dir, crc, 4), put(dir, content.size(), 4), put(dir, content.size(), 4);
    put(dir, name.size(), 2), put(dir, 0, 2), put(dir, 0, 2), put(dir, 0, 2), put(dir, 0, 2), put(dir, 0, 4);
    put(dir, offset, 4);
    dir += name;
  }
  std::uint64_t dirOffset = out.size();
  out += dir;
  put(out, 0x06054b50, 4), put(out, 0, 2), put(out, 0, 2), put(out, entries.size(), 2), put(out, entries.size(), 2);
  put(out, dir.size(), 4), put(out, dirOffset, 4), put(out, 0, 2);
  return out;
}

}  // namespace host::test
