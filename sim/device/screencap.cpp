/*
 * Renders a synthetic screenshot as raw pixels or as PNG. Both encoders take each pixel from
 * screenPixel, so for one screen size they show the same picture, and a test can compute the
 * expected colour at any point.
 */
#include "device/screencap.h"

#include <png.h>
#include <vector>

#include "device/device.h"
#include "util/bytes.h"

namespace devicesim {

// Red grows from left to right and green from top to bottom, each from 0 to 255. At width 1080, x
// = 540 gives 540 * 255 / 1079 = 127. The size check avoids dividing by zero on a one-pixel side.
Rgba screenPixel(int x, int y, int width, int height) {
  return {static_cast<uint8_t>(width > 1 ? x * 255 / (width - 1) : 0),
          static_cast<uint8_t>(height > 1 ? y * 255 / (height - 1) : 0), 0x60, 0xff};
}

std::string rawScreencap(const Device& d) {
  std::string out;
  out.reserve(16 + size_t(d.width) * d.height * 4);
  appendLE32(out, static_cast<uint32_t>(d.width));
  appendLE32(out, static_cast<uint32_t>(d.height));
  appendLE32(out, 1);
  // From API 26 on the header has a fourth word, so pixels start at byte 16 instead of 12.
  if (d.api >= 26) appendLE32(out, 0);
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
      Rgba p = screenPixel(x, y, d.width, d.height);
      out.push_back(static_cast<char>(p.r));
      out.push_back(static_cast<char>(p.g));
      out.push_back(static_cast<char>(p.b));
      out.push_back(static_cast<char>(p.a));
    }
  }
  return out;
}

// Write callback for libpng: the io pointer is the output string registered in pngScreencap.
static void appendPng(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

std::string pngScreencap(const Device& d) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // info is tested first, so png_jmpbuf is not reached when either struct could not be created.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, appendPng, nullptr);
  // Level 1 favours speed over size.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(d.width), static_cast<png_uint_32>(d.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One row buffer is refilled for each line, so the whole image is never held uncompressed.
  std::vector<png_byte> row(size_t(d.width) * 4);
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
      Rgba p = screenPixel(x, y, d.width, d.height);
      row[size_t(x) * 4 + 0] = p.r;
      row[size_t(x) * 4 + 1] = p.g;
      row[size_t(x) * 4 + 2] = p.b;
      row[size_t(x) * 4 + 3] = p.a;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace devicesim
