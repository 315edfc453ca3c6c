/*
 * Quotes one shell argument in a single pass: it's becomes 'it'\''s', and empty text becomes ''.
 */
#include "core/shell_quote.h"

namespace host {

std::string shellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

}  // namespace host
