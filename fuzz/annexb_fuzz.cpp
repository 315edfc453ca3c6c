// The capture tool's output stream: access-unit cutting, NAL splitting and framing, fed in pieces whose sizes
// come from the input itself, checked against cutting the same bytes whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/annexb.h"

using namespace host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t step = data[0] % 17 + 1;
  std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::string> whole, pieces;
  desktop::AccessUnitCutter a, b;
  a.feed(stream, [&](std::string_view u) { whole.emplace_back(u); });
  for (size_t at = 0; at < stream.size(); at += step) {
    b.feed(stream.substr(at, step), [&](std::string_view u) { pieces.emplace_back(u); });
  }
  if (whole != pieces) std::abort();

  size_t total = 0;
  for (const auto& u : whole) {
    total += u.size();
    for (auto nal : desktop::splitAnnexB(u)) {
      if (nal.data() < u.data() || nal.data() + nal.size() > u.data() + u.size()) std::abort();
    }
    auto framed = desktop::frameAccessUnit(u, 0, 0);
    if (framed.key && !framed.picture) std::abort();
  }
  if (total > stream.size()) std::abort();
  return 0;
}
