// Checked by hand: no library here looks at a JPEG's tables or a PNG's chunk lengths before stb_image uses them.
#include "media/picture_checks.h"

#include <cstddef>
#include <cstdint>

namespace host {

namespace {

unsigned byteAt(std::string_view s, size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; }

}  // namespace

// Every "FF C4" is taken for a table segment, wherever it stands: stb finds markers after any padding, and an
// FF C4 inside other data (a comment, a thumbnail) is at worst a false refusal, never a missed table. Each is
// read as stb reads it: while the segment's length lasts, a class byte, 16 counts and that many symbols, with
// zeros past the end of the bytes.
bool jpegTablesFit(std::string_view s) {
  // A JPEG to stb: FF, any more FF bytes (fill), then D8.
  size_t start = 0;
  while (start < s.size() && byteAt(s, start) == 0xFF) ++start;
  if (start == 0 || byteAt(s, start) != 0xD8 || start >= s.size()) return true;
  constexpr std::string_view kTables = "\xFF\xC4";
  for (size_t marker = s.find(kTables, start); marker != std::string_view::npos; marker = s.find(kTables, marker + 1)) {
    long left = static_cast<long>((byteAt(s, marker + 2) << 8) | byteAt(s, marker + 3)) - 2;
    size_t at = marker + 4;
    while (left > 0 && at < s.size()) {
      long codes = 0;
      for (size_t i = 1; i <= 16; ++i) codes += byteAt(s, at + i);
      if (codes > 256) return false;
      at += 17 + static_cast<size_t>(codes);
      left -= 17 + codes;
    }
  }
  return true;
}

bool pngChunksFit(std::string_view s) {
  constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  if (s.substr(0, kSignature.size()) != kSignature) return true;
  size_t at = kSignature.size();
  while (s.size() - at >= 8) {
    std::uint64_t length = (std::uint64_t(byteAt(s, at)) << 24) | (byteAt(s, at + 1) << 16) |
                           (byteAt(s, at + 2) << 8) | byteAt(s, at + 3);
    // The chunk's type, its data and its check value must all be there.
    if (length > s.size() - at - 8 || s.size() - at - 8 - length < 4) return false;
    if (s.substr(at + 4, 4) == "IEND") return true;
    at += 8 + length + 4;
  }
  return true;
}

}  // namespace host
