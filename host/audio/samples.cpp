/*
 * Converts captured buffers to the encoder's 16-bit samples, with float and integer input both
 * passing through scaleSample.
 */
#include "audio/samples.h"

#include <cmath>
#include <cstring>

namespace host {

std::int16_t scaleSample(float v) {
  // A NaN from a misbehaving driver would make the cast below undefined.
  if (std::isnan(v)) return 0;
  // Clamping precedes the scaling because 1.5 would give about 49150, which 16 bits cannot hold.
  if (v > 1.0f) v = 1.0f;
  if (v < -1.0f) v = -1.0f;
  return std::int16_t(v * 32767.0f);
}

std::string toS16LE(const std::uint8_t* data, size_t count, int bitsPerSample, bool silent) {
  std::string out(count * 2, '\0');
  if (silent || !data) return out;
  for (size_t i = 0; i < count; ++i) {
    float v;
    if (bitsPerSample == 32) {
      std::memcpy(&v, data + i * 4, 4);
    } else {
      std::int16_t s = std::int16_t(std::uint16_t(data[i * 2]) | std::uint16_t(data[i * 2 + 1]) << 8);
      // Integer input can shift by one step: 16384 becomes 0.5, then 16383.5, and is cut to 16383.
      v = float(s) * (1.0f / 32768.0f);
    }
    auto u = std::uint16_t(scaleSample(v));
    out[i * 2] = char(u & 0xFF);
    out[i * 2 + 1] = char(u >> 8);
  }
  return out;
}

}  // namespace host
