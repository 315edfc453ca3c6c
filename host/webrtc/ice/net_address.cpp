/*
 * Reads and writes numeric IPv4 and IPv6 addresses by hand. A colon in the text decides for IPv6,
 * whose groups are collected on both sides of "::" and joined with zeros between them; a dotted
 * quad at the end goes through the IPv4 reader. The parsers fill the address bytes in network
 * order, and ipText() turns them back into one canonical form, on which the ICE foundations rely
 * for equal text from equal addresses.
 */
#include "webrtc/ice/net_address.h"

#include <vector>

namespace host::webrtc {

namespace {

// May have written some of the four bytes when it returns false, so the caller must throw them
// away.
bool parseV4(std::string_view s, std::uint8_t* out) {
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (s.empty() || s.front() != '.') return false;
      s.remove_prefix(1);
    }
    std::size_t n = 0;
    // Up to four digits are read: the fourth is enough to refuse the part by its length, and value
    // cannot overflow.
    unsigned value = 0;
    while (n < s.size() && n < 4 && s[n] >= '0' && s[n] <= '9') value = value * 10 + (s[n++] - '0');
    // "010" could mean octal to some readers; refuse it rather than guess.
    if (n == 0 || n > 3 || value > 255 || (n > 1 && s[0] == '0')) return false;
    out[part] = static_cast<std::uint8_t>(value);
    s.remove_prefix(n);
  }
  return s.empty();
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The groups of one side of "::" (or of the whole address); a dotted quad may end the last side.
bool parseGroups(std::string_view s, bool last, std::vector<std::uint16_t>& groups) {
  if (s.empty()) return true;
  while (true) {
    std::size_t colon = s.find(':');
    std::string_view piece = s.substr(0, colon);
    if (colon == std::string_view::npos && last && piece.find('.') != std::string_view::npos) {
      std::uint8_t v4[4];
      if (!parseV4(piece, v4)) return false;
      groups.push_back(static_cast<std::uint16_t>(v4[0] << 8 | v4[1]));
      groups.push_back(static_cast<std::uint16_t>(v4[2] << 8 | v4[3]));
      return true;
    }
    // An empty piece means a stray colon, as in "1:" or ":1". Four hex digits are the most that
    // fit 16 bits.
    if (piece.empty() || piece.size() > 4) return false;
    unsigned value = 0;
    for (char c : piece) {
      int d = hexDigit(c);
      if (d < 0) return false;
      value = value * 16 + static_cast<unsigned>(d);
    }
    groups.push_back(static_cast<std::uint16_t>(value));
    if (groups.size() > 8) return false;
    if (colon == std::string_view::npos) return true;
    s.remove_prefix(colon + 1);
  }
}

bool parseV6(std::string_view s, std::uint8_t* out) {
  std::vector<std::uint16_t> head, tail;
  std::size_t gap = s.find("::");
  if (gap == std::string_view::npos) {
    if (!parseGroups(s, true, head) || head.size() != 8) return false;
  } else {
    std::string_view after = s.substr(gap + 2);
    if (after.find("::") != std::string_view::npos) return false;
    // The side before "::" may not hold a dotted quad, hence false: the quad belongs in the last
    // 32 bits.
    if (!parseGroups(s.substr(0, gap), false, head) || !parseGroups(after, true, tail)) return false;
    // "::" stands for at least one group of zeros.
    if (head.size() + tail.size() > 7) return false;
  }
  std::vector<std::uint16_t> all = head;
  // For "1::2" head is {1} and tail {2}: head grows to 7 groups with zeros, then the 2 follows as
  // the eighth. Without a gap tail is empty and head already has its 8.
  all.resize(8 - tail.size(), 0);
  all.insert(all.end(), tail.begin(), tail.end());
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<std::uint8_t>(all[i] >> 8);
    out[2 * i + 1] = static_cast<std::uint8_t>(all[i]);
  }
  return true;
}

std::string v4Text(const std::uint8_t* b) {
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

}  // namespace

// An IPv4 address leaves the other 12 bytes zero, which operator== needs since it compares all 16.
std::optional<netAddress> netAddress::parse(std::string_view ip, std::uint16_t port) {
  netAddress a;
  a.port = port;
  if (ip.find(':') != std::string_view::npos) {
    a.v6 = true;
    if (!parseV6(ip, a.ip.data())) return std::nullopt;
  } else if (!parseV4(ip, a.ip.data())) {
    return std::nullopt;
  }
  return a;
}

std::string netAddress::ipText() const {
  if (!v6) return v4Text(ip.data());
  std::uint16_t g[8];
  for (int i = 0; i < 8; ++i) g[i] = static_cast<std::uint16_t>(ip[2 * i] << 8 | ip[2 * i + 1]);
  // An IPv4-mapped address keeps its dotted quad, as RFC 5952 recommends.
  if (g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xffff)
    return "::ffff:" + v4Text(ip.data() + 12);
  // The longest run of two or more zero groups (the first of equals) becomes "::".
  int bestAt = -1, bestLen = 1;
  // bestLen starts at 1, so a lone zero group is written as "0". In 2001:db8:0:0:0:0:0:1 the run
  // is found at 2 with length 5.
  for (int i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    if (j - i > bestLen) bestAt = i, bestLen = j - i;
    i = j;
  }
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == bestAt) {
      out += "::";
      // Goes to the run's last group; the loop's ++i then steps past it.
      i += bestLen - 1;
      continue;
    }
    // After "::" the separator is already there.
    if (!out.empty() && out.back() != ':') out += ':';
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int d = (g[i] >> shift) & 15;
      // Skips leading zeros, so 0x0db8 gives "db8"; the last digit is written regardless, so a
      // zero group gives "0".
      if (d || started || shift == 0) out += digits[d], started = true;
    }
  }
  return out;
}

std::string netAddress::text() const {
  return (v6 ? "[" + ipText() + "]" : ipText()) + ":" + std::to_string(port);
}

}  // namespace host::webrtc
