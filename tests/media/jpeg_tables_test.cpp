// Pictures from a device are decoded with stb_image, which writes past its Huffman tables when a JPEG's table
// counts more than 256 codes: such a picture is refused before stb sees it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/image_codec.h"
#include "media/jpeg_tables.h"

namespace host {
namespace {

std::string smallJpeg() {
  std::vector<std::uint8_t> pixels(16 * 8 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37);
  auto jpeg = encodeJpeg({pixels.data(), 16, 8, 16 * 4}, 80);
  EXPECT_TRUE(jpeg.ok()) << jpeg.err.text();
  return jpeg.value;
}

// The offset of the first DHT segment's first table (its class/id byte).
size_t firstTable(const std::string& jpeg) {
  size_t at = jpeg.find("\xFF\xC4");
  EXPECT_NE(at, std::string::npos);
  return at + 4;
}

TEST(JpegTables, ATableWithMoreThan256CodesIsRefusedBeforeDecoding) {
  const std::string good = smallJpeg();
  ASSERT_TRUE(jpegTablesFit(good));
  auto decoded = decodePicture(good);
  ASSERT_TRUE(decoded.ok()) << decoded.err.text();
  EXPECT_EQ(decoded.value.width, 16);

  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string tooMany = good;
  for (size_t i = 1; i <= 16; ++i) tooMany[firstTable(good) + i] = '\x11';  // 16 × 17 = 272 codes
  std::string pastSegment = good;
  pastSegment[firstTable(good) + 16] = '\xF0';  // 240 more codes than the segment holds
  for (const Case& c : {Case{"more than 256 codes", tooMany}, Case{"codes past the segment", pastSegment}}) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(jpegTablesFit(c.bytes));
    auto refused = decodePicture(c.bytes);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.err.text(), "decode picture: bad DHT header");
  }
}

TEST(JpegTables, OtherBytesAreLeftToTheDecoder) {
  for (const std::string& bytes : {std::string(), std::string("\x89PNG\r\n\x1a\n"), std::string("\xFF\xD8"),
                                   std::string("\xFF\xD8\xFF\xC4\x00"), std::string("\xFF\xD8\xFF\xDA\x00\x02\xFF")})
    EXPECT_TRUE(jpegTablesFit(bytes)) << bytes.size();
}

}  // namespace
}  // namespace host
