#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/buffered_reader.h"

namespace host {

// One whole ADTS frame (header and payload) in a buffer of its own, shared read-only by every listener.
using audioFrame = std::shared_ptr<const std::string>;

// The frame length of a 7-byte ADTS header (13 bits over bytes 3 to 5).
constexpr size_t adtsFrameLength(const std::uint8_t* h) {
  return size_t(h[3] & 3) << 11 | size_t(h[4]) << 3 | size_t(h[5]) >> 5;
}

// Cuts an ADTS stream (the encoder's output) into frames, handing each to emit, until the stream ends or
// a frame is cut short. Without the sync word at a header position the reader skips one byte more and
// tries the next 7; a header whose length is below 7 is dropped.
void readADTS(BufferedReader::Source source, const std::function<void(audioFrame)>& emit);

}  // namespace host
