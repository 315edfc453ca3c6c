/*
 * Checks the way from a raw screenshot or an encoded picture to a small JPEG. rawScreencap() turns
 * the bytes into a view, boxShrink() averages the view down to a target width, and shrinkImg() and
 * shrinkJPEG() add the encoding and, for the latter, the decoding before it. The inputs are built
 * here from known pixels, so box averages are compared exactly and only results that went through
 * JPEG get a tolerance.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/image_codec.h"
#include "media/image_shrink.h"

namespace host {
namespace {

void putLE32(std::string& out, std::uint32_t v) {
  // Lowest byte first: 8193 is 0x2001 and becomes 01 20 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A raw screenshot as screencap prints it: header words, then pixel bytes (pixel i has red i % 256).
std::string rawShot(std::uint32_t w, std::uint32_t h, std::uint32_t format, bool colourSpace, size_t surplus = 0,
                    bool ramp = true) {
  std::string out;
  putLE32(out, w);
  putLE32(out, h);
  putLE32(out, format);
  // The fourth word is what makes the header 16 bytes long instead of 12.
  if (colourSpace) putLE32(out, 1);
  // The product is taken in 64 bits, so large sizes do not wrap.
  for (std::uint64_t i = 0; i < std::uint64_t(w) * h; ++i) {
    // Without the ramp every pixel is the same, so averaging cannot change the colour and the
    // result can be compared with the input.
    out.push_back(static_cast<char>(ramp ? i % 256 : 0x40));
    out.push_back(0x20);
    out.push_back(0x30);
    out.push_back(0x00);
  }
  out.append(surplus, '\0');
  return out;
}

TEST(RawScreencap, AcceptsOnlyWellFormedScreenshots) {
  // A 4 x 3 picture has 48 pixel bytes, so 60 or 64 bytes in all are right for the two headers.
  // The short case keeps 12 + 44 = 56, and the long one has 64 + 8 = 72.
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"12-byte header", rawShot(4, 3, 1, false), true},
      {"16-byte header", rawShot(4, 3, 2, true), true},
      {"8 bytes too many", rawShot(4, 3, 1, true, 8), false},
      {"4 bytes too few", rawShot(4, 3, 1, false).substr(0, 12 + 44), false},
      {"pixel format 3", rawShot(4, 3, 3, true), false},
      {"zero width", rawShot(0, 3, 1, true), false},
      {"width above 8192", std::string("\x01\x20\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00", 12) + std::string(8193 * 4, 'x'), false},
      {"shorter than 16", std::string(15, '\0'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(rawScreencap(c.bytes).has_value(), c.ok) << c.what;
}

TEST(RawScreencap, UsesTheBytesInPlace) {
  std::string bytes = rawShot(4, 3, 1, true);
  auto view = rawScreencap(bytes);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->width, 4);
  EXPECT_EQ(view->height, 3);
  EXPECT_EQ(view->stride, 16u);
  // The view points into bytes instead of holding a copy, so the string has to outlive it and stay
  // unchanged.
  EXPECT_EQ(reinterpret_cast<const char*>(view->pixels), bytes.data() + 16);
  // Pixel (1, 1) has index 1 * 4 + 1 = 5, which is also its red value on the ramp.
  EXPECT_EQ(view->pixels[5 * 4], 5);  // red of pixel (1, 1)
}

RgbaImage picture(int w, int h, std::vector<std::uint8_t> reds) {
  // reds needs one entry for each of the w * h pixels.
  RgbaImage img{std::vector<std::uint8_t>(size_t(w) * h * 4), w, h};
  for (int i = 0; i < w * h; ++i) {
    img.pixels[size_t(i) * 4 + 0] = reds[size_t(i)];
    // A red above 200 wraps here: 240 gives 216. The 5 x 5 test has such reds but looks at red
    // only.
    img.pixels[size_t(i) * 4 + 1] = static_cast<std::uint8_t>(200 - reds[size_t(i)]);
    img.pixels[size_t(i) * 4 + 2] = 7;
    img.pixels[size_t(i) * 4 + 3] = 0;  // alpha of the source never matters
  }
  return img;
}

TEST(BoxShrink, AveragesEachSourceBoxTruncated) {
  // 4 x 2 to width 3: height 2 * 3 / 4 = 1; column boxes [0,1), [1,2), [2,4); one row box [0,2).
  RgbaImage src = picture(4, 2, {0, 100, 10, 11,  //
                                 2, 101, 12, 12});
  auto small = boxShrink(src.view(), 3);
  ASSERT_TRUE(small.ok()) << small.err.text();
  ASSERT_EQ(small.value.width, 3);
  ASSERT_EQ(small.value.height, 1);
  const auto& p = small.value.pixels;
  // Four bytes make a pixel, so the three reds are at 0, 4 and 8 and the greens one further on.
  std::vector<int> reds = {p[0], p[4], p[8]}, greens = {p[1], p[5], p[9]};
  EXPECT_EQ(reds, (std::vector<int>{1, 100, 11}));      // 2/2, 201/2, 45/4 all truncated
  EXPECT_EQ(greens, (std::vector<int>{199, 99, 188}));  // 398/2, 199/2, 755/4
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(p[size_t(k) * 4 + 2], 7);
    // The source alpha is 0, so 255 shows that the result is made opaque and alpha is not
    // averaged.
    EXPECT_EQ(p[size_t(k) * 4 + 3], 255);
  }
}

TEST(BoxShrink, EveryTargetPixelCoversAtLeastOneSourcePixel) {
  // 5 x 5 to width 4: boxes [0,1), [1,2), [2,3), [3,5) on both sides.
  std::vector<std::uint8_t> reds(25);
  // The red is ten times the index, so an expected value names its source pixel: 60 is index 6,
  // row 1, column 1.
  for (int i = 0; i < 25; ++i) reds[size_t(i)] = static_cast<std::uint8_t>(i * 10);
  auto small = boxShrink(picture(5, 5, reds).view(), 4);
  ASSERT_TRUE(small.ok());
  ASSERT_EQ(small.value.height, 4);
  EXPECT_EQ(small.value.pixels[0], 0);                          // (0,0) alone
  EXPECT_EQ(small.value.pixels[(1 * 4 + 1) * 4], 60);           // (1,1) alone
  // The last box takes in the leftover row and column: 840 / 4 = 210.
  EXPECT_EQ(small.value.pixels[(3 * 4 + 3) * 4], (180 + 190 + 230 + 240) / 4);  // rows 3-4, columns 3-4
}

TEST(BoxShrink, RefusesEnlargementAndSameSize) {
  RgbaImage src = picture(4, 2, std::vector<std::uint8_t>(8, 1));
  // The target width has to be above 0 and below the source width; equal counts as no shrink.
  EXPECT_FALSE(boxShrink(src.view(), 4).ok());
  EXPECT_FALSE(boxShrink(src.view(), 5).ok());
  EXPECT_FALSE(boxShrink(src.view(), 0).ok());
  EXPECT_FALSE(shrinkImg(src.view(), 4).ok());
}

TEST(ShrinkImg, ScreenOf720x1280At240GivesA240x426Jpeg) {
  std::string bytes = rawShot(720, 1280, 1, true, 0, /*ramp=*/false);
  auto view = rawScreencap(bytes);
  ASSERT_TRUE(view);
  auto jpeg = shrinkImg(*view, 240);
  ASSERT_TRUE(jpeg.ok()) << jpeg.err.text();
  ASSERT_GE(jpeg.value.size(), 3u);
  // A JPEG stream begins with these three bytes.
  EXPECT_EQ(jpeg.value.substr(0, 3), "\xff\xd8\xff");
  auto back = decodePicture(jpeg.value);
  ASSERT_TRUE(back.ok()) << back.err.text();
  EXPECT_EQ(back.value.width, 240);
  // 240 * 1280 / 720 is 426.67, cut off to 426.
  EXPECT_EQ(back.value.height, 426);
  // Roughly the colour that went in (JPEG is lossy): 0x40, 0x20, 0x30 everywhere.
  EXPECT_NEAR(back.value.pixels[0], 0x40, 6);
  EXPECT_NEAR(back.value.pixels[1], 0x20, 6);
  EXPECT_NEAR(back.value.pixels[2], 0x30, 6);
}

TEST(ShrinkJpeg, DecodesThenShrinksAndRejectsOtherBytes) {
  RgbaImage src = picture(64, 32, std::vector<std::uint8_t>(64 * 32, 128));
  auto big = encodeJpeg(src.view(), 95);
  ASSERT_TRUE(big.ok());
  auto small = shrinkJPEG(big.value, 16);
  ASSERT_TRUE(small.ok()) << small.err.text();
  auto back = decodePicture(small.value);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value.width, 16);
  // The height follows the width: 32 * 16 / 64 = 8.
  EXPECT_EQ(back.value.height, 8);
  EXPECT_NEAR(back.value.pixels[0], 128, 6);

  EXPECT_FALSE(shrinkJPEG("not a picture at all", 16).ok());
  // The picture is 64 wide, so the refusal of equal sizes also reaches the caller through the
  // decoding step.
  EXPECT_FALSE(shrinkJPEG(big.value, 64).ok());  // not smaller
  EXPECT_FALSE(shrinkJPEG("GIF89a\x01\x00\x01\x00", 1).ok());  // only PNG and JPEG are read
}

}  // namespace
}  // namespace host
