/*
 * Recognises a raw screenshot by its header and size, and scales RGBA pictures down by averaging
 * boxes of source pixels, ending in a JPEG. shrinkJPEG decodes its input and then joins the path
 * of shrinkImg, which runs boxShrink and encodes the result; the first step that fails ends the
 * chain with its error. rawScreencap stands apart: its view borrows the caller's bytes and has the
 * form shrinkImg takes.
 */
#include "media/image_shrink.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace host {

namespace {

constexpr int kJpegQuality = 85;
constexpr std::uint32_t kMaxSide = 8192;

std::uint32_t le32(std::string_view b, size_t at) {
  // The cast through unsigned char keeps a byte such as 0xff from being sign-extended into the
  // higher bytes.
  auto u = [&](size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
  return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

// The source span [start, end) that target cell i of n covers on a side of length total.
std::pair<std::int64_t, std::int64_t> boxSpan(std::int64_t i, std::int64_t n, std::int64_t total) {
  // Neighbouring boxes meet exactly when n <= total: 10 pixels into 3 cells give [0,3), [3,6) and
  // [6,10).
  std::int64_t start = i * total / n;
  // At least one pixel wide, so the count boxShrink divides by is never zero.
  std::int64_t end = std::max((i + 1) * total / n, start + 1);
  return {start, end};
}

}  // namespace

std::optional<RgbaView> rawScreencap(std::string_view bytes) {
  if (bytes.size() < 16) return std::nullopt;
  std::uint32_t width = le32(bytes, 0), height = le32(bytes, 4), format = le32(bytes, 8);
  // Bounding the sides first keeps the size computation and the casts to int below in range.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
  if (format != 1 && format != 2) return std::nullopt;  // RGBA_8888, RGBX_8888
  std::uint64_t pixelBytes = std::uint64_t(width) * height * 4;
  if (bytes.size() < pixelBytes) return std::nullopt;
  std::uint64_t header = bytes.size() - pixelBytes;
  // What the pixels leave over must be exactly a three- or four-word header: 1080x2400 needs
  // 10368000 pixel bytes, so only 10368012 or 10368016 bytes pass.
  if (header != 12 && header != 16) return std::nullopt;
  return RgbaView{reinterpret_cast<const std::uint8_t*>(bytes.data()) + header, static_cast<int>(width),
                  static_cast<int>(height), size_t(width) * 4};
}

Result<RgbaImage> boxShrink(const RgbaView& picture, int width) {
  const std::int64_t W = picture.width, H = picture.height;
  if (width <= 0 || width >= W || H <= 0) return fail<RgbaImage>(Error("shrink: no smaller width"));
  // 1080x2400 at width 400 gives 2400 * 400 / 1080 = 888 rows; 1000x1 at width 500 gives 0 and
  // fails below.
  const std::int64_t targetH = H * width / W;
  if (targetH <= 0) return fail<RgbaImage>(Error("shrink: picture too flat"));
  RgbaImage out{std::vector<std::uint8_t>(size_t(width) * size_t(targetH) * 4), width, static_cast<int>(targetH)};
  std::vector<std::uint8_t>& target = out.pixels;
  for (std::int64_t j = 0; j < targetH; ++j) {
    auto [y0, y1] = boxSpan(j, targetH, H);
    for (std::int64_t k = 0; k < width; ++k) {
      auto [x0, x1] = boxSpan(k, width, W);
      std::uint64_t r = 0, g = 0, b = 0;
      for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint8_t* p = picture.pixels + size_t(y) * picture.stride + size_t(x0) * 4;
        for (std::int64_t x = x0; x < x1; ++x, p += 4) {
          r += p[0];
          g += p[1];
          b += p[2];
        }
      }
      std::uint64_t count = std::uint64_t(y1 - y0) * std::uint64_t(x1 - x0);
      std::uint8_t* px = &target[(size_t(j) * width + size_t(k)) * 4];
      px[0] = static_cast<std::uint8_t>(r / count);
      px[1] = static_cast<std::uint8_t>(g / count);
      px[2] = static_cast<std::uint8_t>(b / count);
      // The fourth source byte is never read, so RGBX padding cannot show up as transparency.
      px[3] = 255;
    }
  }
  return {std::move(out), {}};
}

Result<std::string> shrinkImg(const RgbaView& picture, int width) {
  auto small = boxShrink(picture, width);
  if (!small.ok()) return fail<std::string>(small.err);
  return encodeJpeg(small.value.view(), kJpegQuality);
}

Result<std::string> shrinkJPEG(std::string_view encoded, int width) {
  auto image = decodePicture(encoded);
  if (!image.ok()) return fail<std::string>(image.err);
  return shrinkImg(image.value.view(), width);
}

}  // namespace host
