/*
 * Pins down the numbers toS16LE produces from float and 16-bit samples, from silent buffers and
 * from empty input. floatBytes and int16Bytes lay the input out as raw bytes, and decode turns the
 * little-endian result back into numbers. A last test lists the supported bit depths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "audio/samples.h"

namespace host {
namespace {

// Puts each sample together from single bytes, so the result doesn't depend on the byte order of
// the machine.
std::vector<std::int16_t> decode(const std::string& s16) {
  std::vector<std::int16_t> out(s16.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = std::int16_t(std::uint8_t(s16[2 * i]) | std::uint16_t(std::uint8_t(s16[2 * i + 1])) << 8);
  return out;
}

std::string floatBytes(const std::vector<float>& v) {
  std::string out(v.size() * 4, '\0');
  std::memcpy(out.data(), v.data(), out.size());
  return out;
}

std::string int16Bytes(const std::vector<std::int16_t>& v) {
  std::string out;
  for (auto s : v) {
    out.push_back(char(std::uint16_t(s) & 0xFF));
    out.push_back(char(std::uint16_t(s) >> 8));
  }
  return out;
}

// Values are limited to -1 and 1, multiplied by 32767 and cut towards zero: 0.5 gives 16383.5 and
// so 16383. -32768 therefore never appears, and NaN becomes 0.
TEST(Samples, FloatSamplesAreClampedScaledAndTruncated) {
  struct {
    float in;
    std::int16_t out;
  } cases[] = {{1.5f, 32767},      {-2.0f, -32767},   {0.5f, 16383},  {-0.5f, -16383}, {1.0f, 32767},
               {-1.0f, -32767},    {0.0f, 0},         {0.99999f, 32766}, {1e-6f, 0},   {-1e-6f, 0},
               {std::numeric_limits<float>::infinity(), 32767},
               {-std::numeric_limits<float>::infinity(), -32767},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  std::vector<float> in;
  std::vector<std::int16_t> want;
  for (const auto& c : cases) {
    in.push_back(c.in);
    want.push_back(c.out);
  }
  std::string bytes = floatBytes(in);
  EXPECT_EQ(decode(toS16LE(reinterpret_cast<const std::uint8_t*>(bytes.data()), in.size(), 32, false)), want);
}

TEST(Samples, Int16SamplesPassThroughTheSameScale) {
  const std::vector<std::int16_t> in = {-32768, 32767, 16384, -16384, 1, -1, 0, 2};
  // These values fit a division by 32768 and the same scale of 32767: 2 becomes 1.99994 and is cut
  // to 1, and 1 becomes 0.
  const std::vector<std::int16_t> want = {-32767, 32766, 16383, -16383, 0, 0, 0, 1};
  std::string bytes = int16Bytes(in);
  EXPECT_EQ(decode(toS16LE(reinterpret_cast<const std::uint8_t*>(bytes.data()), in.size(), 16, false)), want);
}

TEST(Samples, SilentBuffersBecomeZerosOfTheSameLength) {
  std::string loud = floatBytes({0.9f, -0.9f, 0.9f, -0.9f, 0.5f, 0.5f});
  // The silent flag outweighs the loud content: 6 samples give 12 zero bytes.
  std::string out = toS16LE(reinterpret_cast<const std::uint8_t*>(loud.data()), 6, 32, true);
  EXPECT_EQ(out, std::string(12, '\0'));
  // A silent buffer may come without data, so the pointer must not be read.
  EXPECT_EQ(toS16LE(nullptr, 4, 32, true), std::string(8, '\0'));
  EXPECT_EQ(toS16LE(nullptr, 0, 16, false), "");
}

TEST(Samples, OnlySixteenAndThirtyTwoBitsAreConverted) {
  for (int bits : {8, 16, 24, 32, 64}) EXPECT_EQ(supportedSampleBits(bits), bits == 16 || bits == 32) << bits;
}

}  // namespace
}  // namespace host
