// The quick tunnel client's error output: lines of any length arriving in pieces of any size, each searched
// for the tunnel's public URL. The first input byte sets the piece size, the rest is the output.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/lines.h"
#include "relay/quick_url.h"
#include "support/piece_stream.h"

using namespace host;
using test::PieceStream;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = 1 + data[0] * 512u;
  PieceStream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), piece);
  forEachLine(stream, [](std::string_view line) {
    if (line.size() > maxOutputLine || line.find('\n') != std::string_view::npos) std::abort();
    auto url = quickURLIn(line);
    if (url && (url->rfind("https://", 0) != 0 || line.find(*url) == std::string_view::npos)) std::abort();
  }, LongLine::Skipped);
  return 0;
}
