#pragma once

#include <string_view>

namespace host {

// False for a JPEG whose Huffman table segments (DHT) count more than 256 codes in a table or run past their
// segment: stb_image 2.27 writes such a table past its arrays. Other bytes, JPEG or not, are not judged.
bool jpegTablesFit(std::string_view bytes);

}  // namespace host
