/*
 * Converts STUN attribute values between typed values and their bytes on the wire, most
 * significant byte first, without the attribute's own header or padding. Writers return the bytes
 * as a string; readers check the length before touching a byte and return nullopt when the value
 * doesn't fit. Addresses need the same transaction id for writing and reading, since it is part of
 * the mask.
 */
#include "webrtc/stun/stun_attributes.h"

namespace host::webrtc {

namespace {
// Goes through unsigned, because a signed char from 0x80 up would extend its sign into the higher
// bits when combined.
std::uint8_t byteAt(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// The cookie followed by the transaction id: what an address is xor'd with.
std::array<std::uint8_t, 16> xorMask(const stunTransaction& t) {
  std::array<std::uint8_t, 16> mask{0x21, 0x12, 0xA4, 0x42};
  for (std::size_t i = 0; i < t.size(); ++i) mask[4 + i] = t[i];
  return mask;
}
}  // namespace

std::string xorAddressValue(const netAddress& addr, const stunTransaction& transaction) {
  auto mask = xorMask(transaction);
  std::string v;
  v += '\0';
  v += static_cast<char>(addr.v6 ? 2 : 1);
  // The port takes the mask's first two bytes: 3478 is 0x0D96 and goes out as 0x2C 0x84. The
  // address starts again at mask[0], so IPv4 uses the cookie alone and IPv6 the transaction id as
  // well.
  v += static_cast<char>((addr.port >> 8) ^ mask[0]);
  v += static_cast<char>((addr.port & 0xff) ^ mask[1]);
  for (std::size_t i = 0; i < (addr.v6 ? 16u : 4u); ++i) v += static_cast<char>(addr.ip[i] ^ mask[i]);
  return v;
}

std::optional<netAddress> readXorAddress(std::string_view v, const stunTransaction& transaction) {
  if (v.size() < 4) return std::nullopt;
  std::uint8_t family = byteAt(v, 1);
  std::size_t ipSize = family == 1 ? 4 : family == 2 ? 16 : 0;
  // The length must match the family exactly: 8 bytes for IPv4, 20 for IPv6.
  if (ipSize == 0 || v.size() != 4 + ipSize) return std::nullopt;
  auto mask = xorMask(transaction);
  netAddress a;
  a.v6 = family == 2;
  a.port = static_cast<std::uint16_t>((byteAt(v, 2) ^ mask[0]) << 8 | (byteAt(v, 3) ^ mask[1]));
  for (std::size_t i = 0; i < ipSize; ++i) a.ip[i] = byteAt(v, 4 + i) ^ mask[i];
  return a;
}

std::string u32Value(std::uint32_t v) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(v >> shift);
  return s;
}

std::string u64Value(std::uint64_t v) { return u32Value(static_cast<std::uint32_t>(v >> 32)) + u32Value(static_cast<std::uint32_t>(v)); }

std::optional<std::uint32_t> readU32(std::string_view v) {
  if (v.size() != 4) return std::nullopt;
  std::uint32_t out = 0;
  for (std::size_t i = 0; i < 4; ++i) out = out << 8 | byteAt(v, i);
  return out;
}

std::optional<std::uint64_t> readU64(std::string_view v) {
  if (v.size() != 8) return std::nullopt;
  std::uint64_t out = 0;
  for (std::size_t i = 0; i < 8; ++i) out = out << 8 | byteAt(v, i);
  return out;
}

// Two zero bytes, then hundreds and remainder apart: 487 becomes 4 and 87, followed by the reason
// text.
std::string errorCodeValue(int code, std::string_view reason) {
  std::string v(2, '\0');
  v += static_cast<char>(code / 100);
  v += static_cast<char>(code % 100);
  v += reason;
  return v;
}

std::optional<int> readErrorCode(std::string_view v) {
  if (v.size() < 4) return std::nullopt;
  // Only the low three bits hold the class; the bits above them are ignored.
  int cls = byteAt(v, 2) & 7, number = byteAt(v, 3);
  if (cls < 3 || cls > 6 || number > 99) return std::nullopt;
  return cls * 100 + number;
}

}  // namespace host::webrtc
