#pragma once

#include <string>

namespace host::test {

// Bytes as lower-case hexadecimal, the form the simulator's control log uses.
inline std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace host::test
