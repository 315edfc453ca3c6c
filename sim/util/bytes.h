/*
 * Packs integers into strings and unpacks them from raw memory one byte at a time, so the result
 * does not depend on the machine's own byte order or on alignment. The append functions extend the
 * caller's string, which lets a message be built field by field. The read functions check no
 * bounds: the caller must have the bytes at hand.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace devicesim {

// Byte-order helpers for the wire formats (ADB sync is little-endian, the screen server big-endian).
inline void appendLE32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
inline void appendLE64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
inline void appendBE16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xff));
}
inline void appendBE32(std::string& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
inline void appendBE64(std::string& out, uint64_t v) {
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
inline uint32_t readLE32(const void* p) {
  auto* b = static_cast<const unsigned char*>(p);
  // Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would not
  // fit a signed int.
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
// Handles sizes up to 8; with more, the first bytes are shifted out. The bytes 01 02 with size 2
// give 0x0102, which is 258.
inline uint64_t readBE(const void* p, int size) {
  auto* b = static_cast<const unsigned char*>(p);
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) v = v << 8 | b[i];
  return v;
}

inline std::string toHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type keeps bytes from 0x80 up from becoming negative indexes; 0xAF gives "af".
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

}  // namespace devicesim
