#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace host {

// 8-bit RGBA pixels owned by someone else: row y starts at pixels + y * stride.
struct RgbaView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  size_t stride = 0;
};

// A decoded picture that owns its 8-bit RGBA pixels.
struct RgbaImage {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;

  RgbaView view() const { return {pixels.data(), width, height, size_t(width) * 4}; }
};

// Decodes a PNG or JPEG picture (stb_image) into RGBA.
Result<RgbaImage> decodePicture(std::string_view bytes);

// Encodes the picture as a baseline JPEG (stb_image_write); alpha is ignored.
Result<std::string> encodeJpeg(const RgbaView& picture, int quality);

}  // namespace host
