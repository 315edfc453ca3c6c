/*
 * Cuts a byte stream into separately allocated ADTS frames, regaining sync after stray bytes.
 */
#include "audio/adts.h"

#include <cstring>

namespace host {

namespace {
constexpr size_t kHeader = 7;
constexpr size_t kReadBuffer = 65536;
}  // namespace

void readADTS(BufferedReader::Source source, const std::function<void(audioFrame)>& emit) {
  BufferedReader in(std::move(source), kReadBuffer);
  std::uint8_t h[kHeader];
  while (!in.readFull(reinterpret_cast<char*>(h), kHeader)) {
    if (h[0] != 0xFF || h[1] < 0xF0) {
      char skipped;
      if (in.readFull(&skipped, 1)) return;
      continue;
    }
    size_t length = adtsFrameLength(h);
    // The length includes the header, so a 200-byte frame has 193 bytes left to read; a length
    // below 7 would make that subtraction wrap.
    if (length < kHeader) continue;
    auto frame = std::make_shared<std::string>(length, '\0');
    std::memcpy(frame->data(), h, kHeader);
    if (in.readFull(frame->data() + kHeader, length - kHeader)) return;
    emit(std::move(frame));
  }
}

}  // namespace host
