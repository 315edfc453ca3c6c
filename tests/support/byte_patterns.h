#pragma once

#include <cstddef>
#include <string>

namespace host::test {

// Every byte value 0 to 255, repeat times over: file contents in which any changed, lost or added byte shows.
inline std::string everyByte(size_t repeat) {
  std::string data;
  for (size_t k = 0; k < repeat; ++k)
    for (int b = 0; b < 256; ++b) data.push_back(static_cast<char>(b));
  return data;
}

}  // namespace host::test
