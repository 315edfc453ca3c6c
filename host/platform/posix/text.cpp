/*
 * Converts GBK bytes to UTF-8 with iconv, giving nothing if the converter is unavailable or the
 * input is malformed.
 */
#include <iconv.h>

#include <cerrno>

#include "platform/text.h"

namespace host::platform {

std::optional<std::string> gbkToUtf8(std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  size_t used = 0;
  bool ok = true;
  while (inLeft > 0) {
    // Recomputed each round, since resize may move the buffer; iconv itself advances in and
    // inLeft, so after E2BIG the conversion resumes where it stopped.
    char* dst = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    used = out.size() - outLeft;
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    ok = false;  // an invalid or cut-off sequence
    break;
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(used);
  return out;
}

}  // namespace host::platform
