#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host::test {

// One member of a test archive. The name is written exactly as given, so tests can build archives with names
// no careful writer would produce ("../x", "/x", "a:b", backslashes).
struct ZipMember {
  std::string name;
  std::string content;
  bool deflated = false;
  std::uint32_t unixMode = 0;  // when set, the entry says it was made on Unix with this mode (0120777: a link)
};

// v as a little-endian number of the given width, the byte order of every ZIP field.
inline void putLE(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Raw deflate data (no zlib header), as archive members hold it.
inline std::string deflateRaw(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A plain (not ZIP64) archive of the members, in order.
inline std::string zipArchive(const std::vector<ZipMember>& members) {
  auto put = putLE;
  std::string out, dir;
  for (const auto& m : members) {
    std::string data = m.deflated ? deflateRaw(m.content) : m.content;
    auto crc = crc32(0, reinterpret_cast<const Bytef*>(m.content.data()), static_cast<uInt>(m.content.size()));
    std::uint64_t offset = out.size();
    int method = m.deflated ? 8 : 0;
    put(out, 0x04034b50, 4), put(out, 20, 2), put(out, 0, 2), put(out, method, 2), put(out, 0, 4);
    put(out, crc, 4), put(out, data.size(), 4), put(out, m.content.size(), 4);
    put(out, m.name.size(), 2), put(out, 0, 2);
    out += m.name + data;
    put(dir, 0x02014b50, 4), put(dir, m.unixMode ? 0x0314 : 20, 2), put(dir, 20, 2), put(dir, 0, 2);
    put(dir, method, 2), put(dir, 0, 4), put(dir, crc, 4), put(dir, data.size(), 4), put(dir, m.content.size(), 4);
    put(dir, m.name.size(), 2), put(dir, 0, 2), put(dir, 0, 2), put(dir, 0, 2), put(dir, 0, 2);
    put(dir, static_cast<std::uint64_t>(m.unixMode) << 16, 4), put(dir, offset, 4);
    dir += m.name;
  }
  std::uint64_t dirOffset = out.size();
  out += dir;
  put(out, 0x06054b50, 4), put(out, 0, 2), put(out, 0, 2), put(out, members.size(), 2), put(out, members.size(), 2);
  put(out, dir.size(), 4), put(out, dirOffset, 4), put(out, 0, 2);
  return out;
}

// An archive of stored (uncompressed) entries, each a name and its content.
inline std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<ZipMember> members;
  for (const auto& [name, content] : entries) members.push_back({name, content});
  return zipArchive(members);
}

}  // namespace host::test
