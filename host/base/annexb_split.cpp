#include "base/annexb_split.h"

#include <cstring>

namespace host {

// memchr finds the 01 byte, which is far rarer than 00 in coded slices, so most of the data is skipped at
// memchr's speed.
std::size_t findAnnexBStartCode(const char* d, std::size_t from, std::size_t limit) {
  std::size_t q = from + 2;
  while (q < limit) {
    const void* hit = std::memchr(d + q, 1, limit - q);
    if (!hit) return std::string_view::npos;
    q = static_cast<std::size_t>(static_cast<const char*>(hit) - d);
    if (d[q - 1] == 0 && d[q - 2] == 0) return q - 2;
    ++q;
  }
  return std::string_view::npos;
}

std::vector<std::string_view> splitAnnexB(std::string_view data) {
  std::vector<std::string_view> units;
  const char* d = data.data();
  std::size_t n = data.size();
  std::size_t open = std::string_view::npos;
  std::size_t i = 0;
  while (n >= 3 && i + 2 < n) {
    std::size_t at = findAnnexBStartCode(d, i, n);
    if (at == std::string_view::npos) break;
    std::size_t begin = (at > 0 && d[at - 1] == 0) ? at - 1 : at;
    if (open != std::string_view::npos && open < begin) units.push_back(data.substr(open, begin - open));
    open = at + 3;
    i = at + 3;
  }
  if (open != std::string_view::npos && open < n) units.push_back(data.substr(open));
  return units;
}

}  // namespace host
