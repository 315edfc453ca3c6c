/*
 * Converts text through iconv in one pass and returns the input unchanged when the converter can't
 * be opened or a character doesn't convert.
 */
#include <iconv.h>

#include "consoles/console.h"

namespace devicesim {

std::string utf8ToGbk(const std::string& text) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  // GBK takes at most two bytes per character, so this can't overflow.
  std::string out(text.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return text;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace devicesim
