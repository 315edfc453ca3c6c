#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "media/image_codec.h"

namespace host {

// The picture inside a raw screenshot as "screencap" prints it without options (32-bit little-endian width,
// height, pixel format, on newer systems a colour space word, then RGBA or RGBX rows), sharing the bytes:
// bytes must outlive the view. Nothing when the bytes are not such a screenshot.
std::optional<RgbaView> rawScreencap(std::string_view bytes);

// The picture scaled down to width (height in proportion, rounded down): each target pixel is the truncated
// average of the red, green and blue of the source box it covers, with alpha 255. Fails for a width that is
// not smaller than the picture's.
Result<RgbaImage> boxShrink(const RgbaView& picture, int width);

// JPEG (quality 85) of the picture scaled down to width with a box filter; fails for a width that is not
// smaller than the picture's.
Result<std::string> shrinkImg(const RgbaView& picture, int width);

// shrinkImg of an encoded PNG or JPEG picture.
Result<std::string> shrinkJPEG(std::string_view encoded, int width);

}  // namespace host
