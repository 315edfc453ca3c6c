#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::webrtc {

// STUN messages (RFC 8489) as ICE uses them: the 20-byte header (type = method + class, length, the magic
// cookie, a 96-bit transaction id) and TLV attributes padded to 4 bytes.
constexpr std::uint32_t stunMagicCookie = 0x2112A442;
constexpr std::uint16_t stunBinding = 0x0001;
using stunTransaction = std::array<std::uint8_t, 12>;

enum class stunClass : std::uint8_t { request = 0, indication = 1, success = 2, error = 3 };

namespace stunAttr {
constexpr std::uint16_t mappedAddress = 0x0001, username = 0x0006, messageIntegrity = 0x0008, errorCode = 0x0009,
                        unknownAttributes = 0x000A, xorMappedAddress = 0x0020, priority = 0x0024,
                        useCandidate = 0x0025, software = 0x8022, fingerprint = 0x8028, iceControlled = 0x8029,
                        iceControlling = 0x802A;
}

struct stunAttribute {
  std::uint16_t type = 0;
  std::string value;  // without padding
};

struct stunMessage {
  std::uint16_t method = stunBinding;
  stunClass cls = stunClass::request;
  stunTransaction transaction{};
  // In wire order. Parsed messages keep every attribute up to MESSAGE-INTEGRITY (unknown ones included), the
  // integrity and fingerprint themselves, and drop what follows the integrity (RFC 8489: ignored).
  std::vector<stunAttribute> attributes;
  // Where MESSAGE-INTEGRITY and FINGERPRINT start in the parsed datagram (their checks need it).
  std::optional<std::size_t> integrityAt, fingerprintAt;

  const stunAttribute* find(std::uint16_t type) const;  // the first of that type
  bool has(std::uint16_t type) const { return find(type) != nullptr; }
  void add(std::uint16_t type, std::string value) { attributes.push_back({type, std::move(value)}); }
};

// First byte 0..3 (the two top bits of a STUN type are zero) and the magic cookie: how a datagram on the
// shared port is told apart from DTLS, RTP and RTCP.
bool looksLikeStun(std::string_view datagram);

// A whole datagram as one message, strictly: a length that matches the datagram exactly and is a multiple of
// 4, the cookie, every attribute inside the message, FINGERPRINT last and of 4 bytes, MESSAGE-INTEGRITY of 20.
std::optional<stunMessage> parseStun(std::string_view datagram);

// The wire form of msg's attributes (any MESSAGE-INTEGRITY or FINGERPRINT among them are skipped), then
// MESSAGE-INTEGRITY under integrityKey when it is given, then FINGERPRINT when asked. `padding` fills
// attributes out to 4 bytes (any byte is allowed; RFC 5769's samples use spaces).
std::string buildStun(const stunMessage& msg, std::optional<std::string_view> integrityKey, bool fingerprint,
                      char padding = '\0');

// The checks of a message parsed from `datagram` (the same bytes parseStun saw); false when it has none.
bool stunIntegrityOk(std::string_view datagram, const stunMessage& msg, std::string_view key);
bool stunFingerprintOk(std::string_view datagram, const stunMessage& msg);

}  // namespace host::webrtc
