// A walk over a JPEG's marker segments, by hand: no library here checks the tables before stb_image uses them.
#include "media/jpeg_tables.h"

#include <cstddef>

namespace host {

namespace {

unsigned byteAt(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// One DHT segment's body: tables of a class/id byte, 16 counts and that many symbols.
bool tablesFit(std::string_view body) {
  size_t at = 0;
  while (at < body.size()) {
    if (body.size() - at < 17) return false;
    size_t codes = 0;
    for (size_t i = 1; i <= 16; ++i) codes += byteAt(body, at + i);
    if (codes > 256 || body.size() - at - 17 < codes) return false;
    at += 17 + codes;
  }
  return true;
}

}  // namespace

bool jpegTablesFit(std::string_view s) {
  if (s.size() < 2 || byteAt(s, 0) != 0xFF || byteAt(s, 1) != 0xD8) return true;
  size_t at = 2;
  while (at + 4 <= s.size()) {
    if (byteAt(s, at) != 0xFF) return true;  // not a marker where one belongs: stb refuses it on its own
    unsigned marker = byteAt(s, at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD9) return true;                     // end of image
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      at += 2;
      continue;
    }
    size_t length = (byteAt(s, at + 2) << 8) | byteAt(s, at + 3);
    if (length < 2 || s.size() - at - 2 < length) return marker != 0xC4;
    if (marker == 0xC4 && !tablesFit(s.substr(at + 4, length - 2))) return false;
    at += 2 + length;
    if (marker == 0xDA) {
      // Entropy-coded data up to the next marker: an FF there is followed by 00 (a stuffed byte) or a restart.
      while (at + 1 < s.size() &&
             !(byteAt(s, at) == 0xFF && byteAt(s, at + 1) != 0 && (byteAt(s, at + 1) < 0xD0 || byteAt(s, at + 1) > 0xD7)))
        ++at;
    }
  }
  return true;
}

}  // namespace host
