/*
 * Turns ICE candidates into SDP attribute text and back, and builds the local host and
 * server-reflexive ones. parse() cuts the line into words, checks the eight fixed fields by
 * position, then looks through the name/value pairs after them; a bad fixed field drops the whole
 * candidate, while a bad pair costs just the related address. The two builders share icePriority()
 * and iceFoundation(), and attribute() writes the fields in the order in which parse() reads them.
 */
#include "webrtc/ice/ice_candidate.h"

#include <zlib.h>

#include <charconv>
#include <vector>

namespace host::webrtc {

namespace {

// The views point into the text behind s, which must outlive them. A run of blanks counts as one
// separator, so no word is empty.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// True if the whole of s is a number that fits T: "12x", "" and, for 16 bits, "65536" are refused.
// With "12x" out has already become 12, so callers must not use it after false.
template <class T>
bool number(std::string_view s, T& out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// ice-char of RFC 5245's grammar: letters, digits, '+' and '/'.
bool iceChars(std::string_view s) {
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
      return false;
  return !s.empty() && s.size() <= 32;
}

}  // namespace

std::uint32_t iceTypePreference(std::string_view type) {
  if (type == "host") return iceTypeHost;
  if (type == "prflx") return iceTypePrflx;
  if (type == "srflx") return iceTypeSrflx;
  return iceTypeRelay;
}

std::uint32_t icePriority(std::uint32_t typePreference, std::uint32_t localPreference, std::uint32_t component) {
  // A host candidate with local preference 65535 and component 1 gets 126 << 24 = 2113929216, plus
  // 65535 << 8 = 16776960, plus 256 - 1 = 255, in all 2130706431. The masks keep each part out of
  // its neighbour's bits.
  return (typePreference & 0x7f) << 24 | (localPreference & 0xffff) << 8 | ((256 - component) & 0xff);
}

std::string iceFoundation(std::string_view type, const netAddress& base) {
  std::string key(type);
  // The port stays out of the key, so sockets on one address share a foundation. The checksum's
  // decimal text has at most 10 digits, which iceChars() accepts.
  key += ' ';
  key += base.ipText();
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size()));
  return std::to_string(crc);
}

iceCandidate hostCandidate(const netAddress& addr, std::uint32_t localPreference) {
  iceCandidate c;
  c.type = "host";
  c.addr = addr;
  c.priority = icePriority(iceTypeHost, localPreference);
  c.foundation = iceFoundation(c.type, addr);
  return c;
}

iceCandidate srflxCandidate(const netAddress& mapped, const netAddress& base, std::uint32_t localPreference) {
  iceCandidate c;
  c.type = "srflx";
  c.addr = mapped;
  c.related = base;
  c.priority = icePriority(iceTypeSrflx, localPreference);
  c.foundation = iceFoundation(c.type, base);
  return c;
}

std::string iceCandidate::attribute() const {
  std::string out = "candidate:" + foundation + " " + std::to_string(component) + " udp " + std::to_string(priority) +
                    " " + addr.ipText() + " " + std::to_string(addr.port) + " typ " + type;
  if (related) out += " raddr " + related->ipText() + " rport " + std::to_string(related->port);
  return out;
}

std::optional<iceCandidate> iceCandidate::parse(std::string_view line) {
  if (line.substr(0, 2) == "a=") line.remove_prefix(2);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  constexpr std::string_view prefix = "candidate:";
  if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
  auto w = words(line.substr(prefix.size()));
  // foundation component transport priority address port "typ" type
  if (w.size() < 8 || w[6] != "typ") return std::nullopt;
  iceCandidate c;
  c.foundation = std::string(w[0]);
  std::uint16_t port = 0;
  if (!iceChars(w[0]) || !number(w[1], c.component) || c.component < 1 || c.component > 256 ||
      !sameLetters(w[2], "udp") || !number(w[3], c.priority) || !number(w[5], port))
    return std::nullopt;
  // A name (an mDNS ".local" one from a browser, or any other) is not ours to resolve here.
  auto addr = netAddress::parse(w[4], port);
  if (!addr || port == 0) return std::nullopt;
  c.addr = *addr;
  c.type = std::string(w[7]);
  if (c.type != "host" && c.type != "srflx" && c.type != "prflx" && c.type != "relay") return std::nullopt;
  // Extensions come as name/value pairs; only raddr/rport matter here.
  std::optional<std::string_view> raddr;
  std::uint16_t rport = 0;
  bool haveRport = false;
  // Starts behind the eight fixed words; a last name without a value is ignored. A repeated name
  // overwrites the earlier one, and a bad rport clears haveRport again.
  for (std::size_t i = 8; i + 1 < w.size(); i += 2) {
    if (w[i] == "raddr") raddr = w[i + 1];
    if (w[i] == "rport") haveRport = number(w[i + 1], rport);
  }
  if (raddr && haveRport) c.related = netAddress::parse(*raddr, rport);
  return c;
}

}  // namespace host::webrtc
