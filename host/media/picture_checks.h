#pragma once

#include <string_view>

namespace host {

// False for a JPEG with a Huffman table (DHT) of more than 256 codes: stb_image 2.27 writes such a table past
// its arrays. Other bytes, JPEG or not, are not judged.
bool jpegTablesFit(std::string_view bytes);

// False for a PNG with a chunk longer than the bytes that follow it: stb_image allocates what a data chunk
// claims before reading it, so a small file could claim gigabytes. Other bytes are not judged.
bool pngChunksFit(std::string_view bytes);

// The most pixels a decoded picture may have (8192 × 8192): a small compressed file can unpack to gigabytes,
// and no device screen comes near this.
inline constexpr long long kMaxPicturePixels = 8192ll * 8192;

}  // namespace host
