#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/adts.h"
#include "piece_stream.h"

namespace host {
namespace {

// An ADTS frame of the given total length (header included) whose payload bytes count up from seed.
std::string adtsFrame(size_t length, std::uint8_t seed = 1) {
  std::string f(std::max<size_t>(length, 7), '\0');
  f[0] = char(0xFF);
  f[1] = char(0xF1);
  f[2] = char(0x50);
  f[3] = char(0x80 | ((length >> 11) & 3));
  f[4] = char((length >> 3) & 0xFF);
  f[5] = char(((length & 7) << 5) | 0x1F);
  f[6] = char(0xFC);
  for (size_t i = 7; i < f.size(); ++i) f[i] = char(seed + i);
  return f;
}

std::vector<std::string> cut(const std::string& stream, size_t piece = 1 << 20) {
  test::PieceStream in(stream, piece);
  std::vector<std::string> frames;
  readADTS([&in](char* buf, size_t n) { return in.read(buf, n); },
           [&frames](audioFrame f) { frames.push_back(*f); });
  return frames;
}

TEST(Adts, LengthFieldSpansThreeBytes) {
  for (size_t length : {7u, 8u, 255u, 256u, 2047u, 2048u, 8191u}) {
    std::string f = adtsFrame(length);
    EXPECT_EQ(adtsFrameLength(reinterpret_cast<const std::uint8_t*>(f.data())), length);
  }
}

struct cutCase {
  const char* name;
  std::string stream;
  std::vector<std::string> frames;
};

TEST(Adts, StreamsCutIntoWholeFrames) {
  const std::string a = adtsFrame(200, 1), b = adtsFrame(371, 9), c = adtsFrame(2100, 4), bare = adtsFrame(7);
  std::string otherSync = adtsFrame(30, 3);
  otherSync[1] = char(0xF0);  // the sync word is 12 bits; the rest of the byte may be anything
  std::string notSync = adtsFrame(30, 3);
  notSync[1] = char(0xEF);
  const std::vector<cutCase> cases = {
      {"frames back to back", a + b + c, {a, b, c}},
      {"a header-only frame", bare + a, {bare, a}},
      {"second sync byte F0", otherSync + a, {otherSync, a}},
      {"length 5: the 7 bytes are dropped", adtsFrame(5).substr(0, 7) + a, {a}},
      {"length 0 twice", adtsFrame(0).substr(0, 7) + adtsFrame(0).substr(0, 7) + b, {b}},
      {"8 junk bytes: one header try and one more byte", std::string(8, 'j') + a, {a}},
      // No sliding search: after a misaligned start the reader moves 8 bytes at a time and never lands on
      // the frames here.
      {"1 junk byte loses the frames behind it", "j" + std::string(adtsFrame(16, 0)) + adtsFrame(16, 0), {}},
      {"a second byte below F0 is no sync", notSync + std::string(8 - 30 % 8, 'j') + a, {a}},
      {"a truncated frame ends reading", a + b.substr(0, 100), {a}},
      {"a truncated header ends reading", a + b.substr(0, 5), {a}},
      {"nothing", "", {}},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(cut(tc.stream), tc.frames) << tc.name;
    EXPECT_EQ(cut(tc.stream, 3), tc.frames) << tc.name << " (read in 3-byte pieces)";
  }
}

TEST(Adts, FramesAreOwnBuffersAndReadingStopsOnASourceError) {
  const std::string a = adtsFrame(100), b = adtsFrame(100, 7);
  std::vector<audioFrame> frames;
  int reads = 0;
  std::string stream = a + b;
  readADTS(
      [&](char* buf, size_t n) -> Result<size_t> {
        // The first read hands over the first frame only; the second fails.
        if (reads++ > 0) return fail<size_t>(Error("broken pipe"));
        std::memcpy(buf, stream.data(), std::min(n, a.size()));
        return {std::min(n, a.size()), {}};
      },
      [&frames](audioFrame f) { frames.push_back(f); });
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(*frames[0], a);
  EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace host
