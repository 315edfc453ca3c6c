#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// One captured buffer as signed 16-bit little-endian samples for the encoder: count samples of bitsPerSample
// bits (32: float, 16: signed integer), in their captured order; a buffer flagged silent gives zeros.
// Only 16 and 32 bits are understood; the capture refuses other widths before it converts anything.
std::string toS16LE(const std::uint8_t* data, size_t count, int bitsPerSample, bool silent);

// One sample scaled to 16 bits: clamped to -1...1, times 32767, truncated toward zero; NaN gives 0.
std::int16_t scaleSample(float v);

// Whether the capture can convert samples of this width.
constexpr bool supportedSampleBits(int bits) { return bits == 16 || bits == 32; }

}  // namespace host
