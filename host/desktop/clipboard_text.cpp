#include "desktop/clipboard_text.h"

namespace host::desktop {

std::string_view clipboardCut(std::string_view utf8, std::size_t maxUnits) {
  std::size_t i = 0, units = 0;
  while (i < utf8.size() && utf8[i] != '\0') {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    // A malformed sequence counts byte by byte: it must not swallow the zero that ends the text.
    for (std::size_t k = 1; k < len; ++k)
      if (i + k >= utf8.size() || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    std::size_t need = len == 4 ? 2 : 1;
    if (units + need > maxUnits) break;
    units += need;
    i += len;
  }
  return utf8.substr(0, i);
}

}  // namespace host::desktop
