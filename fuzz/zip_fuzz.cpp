// Archives from elsewhere: the central directory, ZIP64 records, local headers, deflate data and names.
#include <cstdint>
#include <string>

#include "archive/zip_reader.h"

using namespace host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  auto zip = archive::ZipReader::open(archive::memorySource(std::string(reinterpret_cast<const char*>(data), size)));
  if (!zip.ok()) return 0;
  for (const auto& entry : zip.value->entries()) {
    (void)archive::entryPath("root", entry.name);
    std::uint64_t total = 0;
    (void)zip.value->extract(entry, [&](std::string_view piece) {
      total += piece.size();
      // Deflate can expand a thousandfold; stop early so one input stays quick.
      return total > (64u << 20) ? Error("enough") : Error();
    });
  }
  return 0;
}
