// The game add-on's saved variables, a Lua table text written by the game: blocks, fields, escapes, numbers.
#include <cstdint>
#include <string>

#include "game/adderr_parse.h"

using namespace host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto records = parseAddErr(text);
  for (const auto& rec : records) {
    if (rec.E.empty()) __builtin_trap();  // a record always has its error text
    (void)rec.key();
  }
  (void)addErrReport("H", records);
  return 0;
}
