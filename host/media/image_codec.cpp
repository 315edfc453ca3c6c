#include "media/image_codec.h"

#include "media/picture_checks.h"

#include <climits>
#include <cstdlib>

// The stb implementations live in this file only; they get the two formats a screenshot can come in.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace host {

Result<RgbaImage> decodePicture(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX))
    return fail<RgbaImage>(Error("decode picture: bad length"));
  if (!jpegTablesFit(bytes)) return fail<RgbaImage>(Error("decode picture: bad DHT header"));
  if (!pngChunksFit(bytes)) return fail<RgbaImage>(Error("decode picture: chunk past the end"));
  int width = 0, height = 0, channels = 0;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  if (stbi_info_from_memory(data, length, &width, &height, &channels) &&
      static_cast<long long>(width) * height > kMaxPicturePixels)
    return fail<RgbaImage>(Error("decode picture: too large"));
  stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
  if (!pixels) return fail<RgbaImage>(Error(std::string("decode picture: ") + stbi_failure_reason()));
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(pixels, pixels + size_t(width) * height * 4);
  stbi_image_free(pixels);
  return {std::move(image), {}};
}

namespace {
// stb calls this repeatedly with successive pieces of the file, so it must append; context is the
// output string.
void appendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}
}  // namespace

Result<std::string> encodeJpeg(const RgbaView& picture, int quality) {
  // The JPEG writer has no stride parameter and assumes rows without padding: a picture 100 pixels
  // wide must have a stride of exactly 400.
  if (picture.width <= 0 || picture.height <= 0 || picture.stride != size_t(picture.width) * 4)
    return fail<std::string>(Error("encode jpeg: bad picture"));
  std::string out;
  // The writer accepts four channels but ignores alpha, as JPEG has none.
  if (!stbi_write_jpg_to_func(appendBytes, &out, picture.width, picture.height, 4, picture.pixels, quality) ||
      out.empty())
    return fail<std::string>(Error("encode jpeg: failed"));
  return {std::move(out), {}};
}

}  // namespace host
