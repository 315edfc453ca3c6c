/*
 * Copies text byte by byte and doubles each quote that could end a PowerShell single-quoted
 * string, so it's → it''s.
 */
#include "shell/ps_quote.h"

namespace host {

std::string psQuote(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // U+2018..U+201B are E2 80 98..9B in UTF-8.
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 && static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
        static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
      std::string_view quote = text.substr(i, 3);
      out.append(quote).append(quote);
      // Skips two bytes here and the third through the loop's ++i, so no quote is split.
      i += 2;
    } else if (text[i] == '\'') {
      out += "''";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace host
