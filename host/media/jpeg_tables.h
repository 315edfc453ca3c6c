#pragma once

#include <string_view>

namespace host {

// False for a JPEG with a Huffman table (DHT) of more than 256 codes: stb_image 2.27 writes such a table past
// its arrays. Other bytes, JPEG or not, are not judged.
bool jpegTablesFit(std::string_view bytes);

}  // namespace host
