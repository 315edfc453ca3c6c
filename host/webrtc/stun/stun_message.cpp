#include "webrtc/stun/stun_message.h"

#include <zlib.h>

#include "crypto/hmac_sha1.h"

namespace host::webrtc {

namespace {

constexpr std::size_t headerSize = 20;
constexpr std::uint32_t fingerprintXor = 0x5354554e;

std::uint16_t get16(std::string_view s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) << 8 | static_cast<std::uint8_t>(s[at + 1]));
}
std::uint32_t get32(std::string_view s, std::size_t at) {
  return static_cast<std::uint32_t>(get16(s, at)) << 16 | get16(s, at + 2);
}
void put16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, static_cast<std::uint16_t>(v >> 16));
  put16(s, static_cast<std::uint16_t>(v));
}
void set16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v >> 8);
  s[at + 1] = static_cast<char>(v);
}
std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

std::uint16_t typeOf(std::uint16_t method, stunClass cls) {
  auto c = static_cast<std::uint16_t>(cls);
  return static_cast<std::uint16_t>((method & 0x000F) | (method & 0x0070) << 1 | (method & 0x0F80) << 2 |
                                    (c & 1) << 4 | (c & 2) << 7);
}

// The first `at` bytes of a message with its length field saying the message ends `tail` bytes after them:
// what MESSAGE-INTEGRITY and FINGERPRINT are computed over.
std::string prefixWithLength(std::string_view datagram, std::size_t at, std::size_t tail) {
  std::string s(datagram.substr(0, at));
  set16(s, 2, static_cast<std::uint16_t>(at + tail - headerSize));
  return s;
}

std::uint32_t crcOf(std::string_view data) {
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  return static_cast<std::uint32_t>(crc) ^ fingerprintXor;
}

}  // namespace

const stunAttribute* stunMessage::find(std::uint16_t type) const {
  for (const auto& a : attributes)
    if (a.type == type) return &a;
  return nullptr;
}

bool looksLikeStun(std::string_view d) {
  return d.size() >= headerSize && static_cast<std::uint8_t>(d[0]) < 4 && get32(d, 4) == stunMagicCookie;
}

std::optional<stunMessage> parseStun(std::string_view d) {
  if (!looksLikeStun(d)) return std::nullopt;
  std::size_t length = get16(d, 2);
  if (length % 4 != 0 || length != d.size() - headerSize) return std::nullopt;
  stunMessage m;
  std::uint16_t type = get16(d, 0);
  m.cls = static_cast<stunClass>((type >> 4 & 1) | (type >> 7 & 2));
  m.method = static_cast<std::uint16_t>((type & 0x000F) | (type >> 1 & 0x0070) | (type >> 2 & 0x0F80));
  for (std::size_t i = 0; i < m.transaction.size(); ++i) m.transaction[i] = static_cast<std::uint8_t>(d[8 + i]);
  std::size_t at = headerSize;
  while (at < d.size()) {
    if (m.fingerprintAt) return std::nullopt;  // FINGERPRINT comes last
    if (d.size() - at < 4) return std::nullopt;
    std::uint16_t t = get16(d, at);
    std::size_t n = get16(d, at + 2);
    if (padded(n) > d.size() - at - 4) return std::nullopt;
    std::string_view value = d.substr(at + 4, n);
    if (t == stunAttr::fingerprint) {
      if (n != 4) return std::nullopt;
      m.fingerprintAt = at;
      m.attributes.push_back({t, std::string(value)});
    } else if (!m.integrityAt) {
      if (t == stunAttr::messageIntegrity) {
        if (n != 20) return std::nullopt;
        m.integrityAt = at;
      }
      m.attributes.push_back({t, std::string(value)});
    }
    at += 4 + padded(n);
  }
  return m;
}

std::string buildStun(const stunMessage& msg, std::optional<std::string_view> integrityKey, bool fingerprint,
                      char padding) {
  std::string s;
  put16(s, typeOf(msg.method, msg.cls));
  put16(s, 0);
  put32(s, stunMagicCookie);
  s.append(reinterpret_cast<const char*>(msg.transaction.data()), msg.transaction.size());
  for (const auto& a : msg.attributes) {
    if (a.type == stunAttr::messageIntegrity || a.type == stunAttr::fingerprint) continue;
    put16(s, a.type);
    put16(s, static_cast<std::uint16_t>(a.value.size()));
    s += a.value;
    s.append(padded(a.value.size()) - a.value.size(), padding);
  }
  if (integrityKey) {
    auto mac = crypto::hmacSha1(*integrityKey, prefixWithLength(s, s.size(), 24));
    put16(s, stunAttr::messageIntegrity);
    put16(s, 20);
    s.append(reinterpret_cast<const char*>(mac.value.data()), mac.value.size());
  }
  if (fingerprint) {
    std::uint32_t crc = crcOf(prefixWithLength(s, s.size(), 8));
    put16(s, stunAttr::fingerprint);
    put16(s, 4);
    put32(s, crc);
  }
  set16(s, 2, static_cast<std::uint16_t>(s.size() - headerSize));
  return s;
}

bool stunIntegrityOk(std::string_view d, const stunMessage& msg, std::string_view key) {
  if (!msg.integrityAt || *msg.integrityAt + 24 > d.size()) return false;
  std::size_t at = *msg.integrityAt;
  auto mac = crypto::hmacSha1(key, prefixWithLength(d, at, 24));
  if (mac.err) return false;
  // Every byte compared, so the time taken says nothing about where a forged code first differs.
  unsigned diff = 0;
  for (std::size_t i = 0; i < mac.value.size(); ++i)
    diff |= mac.value[i] ^ static_cast<std::uint8_t>(d[at + 4 + i]);
  return diff == 0;
}

bool stunFingerprintOk(std::string_view d, const stunMessage& msg) {
  if (!msg.fingerprintAt || *msg.fingerprintAt + 8 != d.size()) return false;
  return crcOf(prefixWithLength(d, *msg.fingerprintAt, 8)) == get32(d, *msg.fingerprintAt + 4);
}

}  // namespace host::webrtc
