// The encoder's output as the audio capture cuts it into frames: sync words, length fields, junk, cut-offs.
#include <cstdint>
#include <cstring>
#include <string>

#include "audio/adts.h"

using namespace host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  size_t pos = 0;
  size_t total = 0;
  readADTS(
      [&](char* buf, size_t n) -> Result<size_t> {
        // Odd read sizes, as a pipe gives them.
        size_t take = std::min({n, size - pos, size_t(1 + pos % 13)});
        std::memcpy(buf, data + pos, take);
        pos += take;
        return {take, {}};
      },
      [&](audioFrame frame) {
        const auto* h = reinterpret_cast<const std::uint8_t*>(frame->data());
        if (frame->size() < 7 || h[0] != 0xFF || h[1] < 0xF0 || adtsFrameLength(h) != frame->size()) __builtin_trap();
        total += frame->size();
      });
  if (total > size) __builtin_trap();
  return 0;
}
