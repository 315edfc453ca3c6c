/*
 * Converts between integers and big-endian bytes, building the wider forms from the narrower ones;
 * readers need 2, 4 or 8 readable bytes at p.
 */
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Big-endian (network order) integers, as the device protocols write them.

inline std::uint16_t readBE16(const unsigned char* p) { return std::uint16_t(p[0] << 8 | p[1]); }
inline std::uint32_t readBE32(const unsigned char* p) {
  // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow
  // int.
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline std::uint64_t readBE64(const unsigned char* p) { return (std::uint64_t(readBE32(p)) << 32) | readBE32(p + 4); }

// High byte first: 0x1234 appends 0x12, then 0x34.
inline void appendBE16(std::string& s, std::uint16_t v) {
  s += char(v >> 8);
  s += char(v);
}
inline void appendBE32(std::string& s, std::uint32_t v) {
  appendBE16(s, std::uint16_t(v >> 16));
  appendBE16(s, std::uint16_t(v));
}
inline void appendBE64(std::string& s, std::uint64_t v) {
  appendBE32(s, std::uint32_t(v >> 32));
  appendBE32(s, std::uint32_t(v));
}

}  // namespace host
