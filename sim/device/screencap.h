#pragma once

#include <cstdint>
#include <string>

namespace devicesim {

struct Device;

// The device's screen is a fixed test picture, so screenshots can be checked pixel by pixel:
// red rises from left to right, green from top to bottom, blue is constant.
struct Rgba {
  uint8_t r, g, b, a;
};
Rgba screenPixel(int x, int y, int width, int height);

// "screencap" without options: width, height, pixel format 1 (RGBA 8888) and, from API level 26 on, a colour
// space word, all 32-bit little-endian, then the pixels.
std::string rawScreencap(const Device& device);
// "screencap -p": the same picture as PNG.
std::string pngScreencap(const Device& device);

}  // namespace devicesim
