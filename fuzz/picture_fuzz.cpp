// Pictures from devices: "screencap" without -p (a raw header and pixels) and PNG or JPEG from screencap -p
// and the emulators. Decoding must stay in bounds and give a picture whose size matches its pixels.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media/image_codec.h"
#include "media/image_shrink.h"

using namespace host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto raw = rawScreencap(bytes)) {
    // The view shares the input: every row it names lies inside it.
    const auto* begin = reinterpret_cast<const std::uint8_t*>(data);
    if (raw->width <= 0 || raw->height <= 0 || raw->stride < size_t(raw->width) * 4) std::abort();
    const std::uint8_t* end = raw->pixels + raw->stride * size_t(raw->height - 1) + size_t(raw->width) * 4;
    if (raw->pixels < begin || end > begin + size)
      std::abort();
    if (raw->width > 8) {
      auto small = boxShrink(*raw, 8);
      if (small.ok() && (small.value.width != 8 || small.value.pixels.size() != size_t(8) * small.value.height * 4))
        std::abort();
    }
  }
  auto picture = decodePicture(bytes);
  if (picture.ok()) {
    const RgbaImage& p = picture.value;
    if (p.width <= 0 || p.height <= 0 || p.pixels.size() != size_t(p.width) * size_t(p.height) * 4) std::abort();
  }
  return 0;
}
