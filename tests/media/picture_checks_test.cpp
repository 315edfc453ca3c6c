// Pictures from a device are decoded with stb_image, which writes past its Huffman tables when a JPEG's table
// counts more than 256 codes: such a picture is refused before stb sees it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/image_codec.h"
#include "media/picture_checks.h"

namespace host {
namespace {

// Encodes 8 rows of 16 pixels, 64 bytes a row and 512 in all. The values wrap at 256, which gives
// the encoder a varied picture.
std::string smallJpeg() {
  std::vector<std::uint8_t> pixels(16 * 8 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37);
  auto jpeg = encodeJpeg({pixels.data(), 16, 8, 16 * 4}, 80);
  EXPECT_TRUE(jpeg.ok()) << jpeg.err.text();
  return jpeg.value;
}

// The offset of the first DHT segment's first table (its class/id byte).
size_t firstTable(const std::string& jpeg) {
  // Skips the two marker bytes and the two length bytes of the segment.
  size_t at = jpeg.find("\xFF\xC4");
  EXPECT_NE(at, std::string::npos);
  return at + 4;
}

TEST(JpegTables, ATableWithMoreThan256CodesIsRefusedBeforeDecoding) {
  const std::string good = smallJpeg();
  // The untouched picture must pass first, or the refusal below would prove nothing.
  ASSERT_TRUE(jpegTablesFit(good));
  auto decoded = decodePicture(good);
  ASSERT_TRUE(decoded.ok()) << decoded.err.text();
  EXPECT_EQ(decoded.value.width, 16);

  std::string tooMany = good;
  // The 16 counts follow the class byte, hence 1 to 16. The segment's length stays as it was.
  for (size_t i = 1; i <= 16; ++i) tooMany[firstTable(good) + i] = '\x11';  // 16 × 17 = 272 codes
  EXPECT_FALSE(jpegTablesFit(tooMany));
  auto refused = decodePicture(tooMany);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.err.text(), "decode picture: bad DHT header");
}

// One table: its class byte, 16 counts spreading `codes` over the lengths, and that many symbols.
std::string table(int codes) {
  std::string t(1, '\x00');
  // The remainder goes to the shortest lengths: 257 codes give 17 once and 16 fifteen times. The
  // table takes 17 + codes bytes, so 256 codes make 273.
  for (int i = 0; i < 16; ++i) t += static_cast<char>(codes / 16 + (i < codes % 16 ? 1 : 0));
  return t + std::string(static_cast<size_t>(codes), '\x01');
}

// The length is passed apart from the tables so that a case can declare less or more than it
// holds. The field counts its own two bytes and is big-endian: 273 is written as 275, bytes 01 13.
std::string segment(const std::string& tables, size_t length) {
  return std::string("\xFF\xC4") + static_cast<char>((length + 2) >> 8) + static_cast<char>((length + 2) & 0xFF) +
         tables;
}

// A true result means that this check has no objection, not that the picture decodes. A table of
// 12 codes takes 29 bytes and one of 300 takes 317; with a declared length of 29 the second lies
// outside the segment and is not read as a table. The padding is given its size because it starts
// with a zero byte, which would end a C string.
TEST(JpegTables, TablesAreReadAsTheDecoderReadsThem) {
  const std::string soi = "\xFF\xD8";
  struct Case {
    const char* what;
    std::string bytes;
    bool fits;
  } cases[] = {
      {"256 codes", soi + segment(table(256), 273), true},
      {"257 codes", soi + segment(table(257), 274), false},
      {"the second table of a segment", soi + segment(table(12) + table(300), 29 + 317), false},
      {"behind padding", soi + std::string("\x00\x13\x37", 3) + segment(table(257), 274), false},
      {"after fill bytes before the start", "\xFF\xFF\xFF" + soi + segment(table(257), 274), false},
      {"a segment that ends before the bad table", soi + segment(table(12) + table(300), 29), true},
      {"counts cut off by the end", soi + segment(table(257).substr(0, 9), 274), true},
      {"not a JPEG", segment(table(257), 274), true},
  };
  for (const Case& c : cases) EXPECT_EQ(jpegTablesFit(c.bytes), c.fits) << c.what;
}

// Empty input and other formats pass here, as refusing them is the decoder's job.
TEST(JpegTables, OtherBytesAreLeftToTheDecoder) {
  for (const std::string& bytes : {std::string(), std::string("\x89PNG\r\n\x1a\n"), std::string("\xFF\xD8"),
                                   std::string("\xFF\xD8\xFF\xC4\x00"), std::string("\xFF\xD8\xFF\xDA\x00\x02\xFF")})
    EXPECT_TRUE(jpegTablesFit(bytes)) << bytes.size();
}

std::string fromHex(std::string_view hex) {
  std::string out;
  // Spaces may stand between pairs but not inside one; a single digit left at the end is ignored.
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

// The smallest PNG: one transparent pixel (signature, IHDR, IDAT, IEND).
std::string onePixelPng() {
  return fromHex(
      "89504e470d0a1a0a0000000d4948445200000001000000010806000000 1f15c4890000000a49444154789c63000100000500010d0a2db4"
      "0000000049454e44ae426082");
}

// Sets a chunk's length, the 4 bytes before its type.
std::string withLength(std::string png, std::string_view type, std::uint32_t length) {
  // The type must occur in the file. The length is stored big-endian, so 27 becomes 00 00 00 1B.
  size_t at = png.find(type) - 4;
  for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(length >> (24 - 8 * i));
  return png;
}

TEST(PngChunks, AChunkLongerThanTheFileOrAHugePictureIsRefusedBeforeDecoding) {
  const std::string png = onePixelPng();
  ASSERT_TRUE(pngChunksFit(png));
  auto decoded = decodePicture(png);
  ASSERT_TRUE(decoded.ok()) << decoded.err.text();
  EXPECT_EQ(decoded.value.width, 1);
  EXPECT_EQ(decoded.value.pixels.size(), 4u);

  // The file has 67 bytes and the IDAT data starts at 41, leaving 26. A claimed length of 10 + 12
  // + 5 = 27 is thus one too many, and a cut at 50 keeps 9 of the 10 data bytes.
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"an IDAT claiming 2 GB", withLength(png, "IDAT", 0x7FFFFFF0), "decode picture: chunk past the end"},
      {"an IDAT one byte longer than the file", withLength(png, "IDAT", 10 + 12 + 5),
       "decode picture: chunk past the end"},
      {"cut inside the IDAT", png.substr(0, 50), "decode picture: chunk past the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(pngChunksFit(c.bytes));
    auto refused = decodePicture(c.bytes);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.err.text(), c.error);
  }

  // 100000 × 100000 declared in a well-formed header.
  std::string huge = png;
  // Width and height are the first two 4-byte fields after the type.
  const size_t ihdr = png.find("IHDR") + 4;
  for (size_t field : {ihdr, ihdr + 4}) huge.replace(field, 4, fromHex("000186a0"));
  // The chunk lengths are still right, so this check passes; decodePicture has to refuse the size
  // itself, as the pixels would need 40 GB at 4 bytes each.
  EXPECT_TRUE(pngChunksFit(huge));
  auto tooLarge = decodePicture(huge);
  EXPECT_FALSE(tooLarge.ok());
  EXPECT_EQ(tooLarge.err.text(), "decode picture: too large");

  EXPECT_TRUE(pngChunksFit(std::string("\xFF\xD8\xFF")));  // not a PNG: left to the decoder
}

}  // namespace
}  // namespace host
