/*
 * Builds and parses the framing of ADB messages in memory, without any input or output of its own.
 * Host strings carry their length as hexadecimal text, while sync and shell messages carry it as
 * four little-endian bytes from the byte helpers. The header parsers take fixed-size arrays, so a
 * caller reads exactly one header first and then as many bytes as it announces.
 */
#include "wire/adb_protocol.h"

#include <cstdio>

#include "util/bytes.h"

namespace devicesim {

// A payload of 12 bytes such as "host:version" becomes "000chost:version".
std::string protocolString(std::string_view payload) {
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "%04zx", payload.size() & 0xffff);
  return std::string(prefix) + std::string(payload);
}

std::optional<unsigned> parseHexLength(std::string_view prefix) {
  if (prefix.size() != 4) return std::nullopt;
  unsigned length = 0;
  for (char c : prefix) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    // Each digit moves the earlier ones up by 16, so "001f" gives 1 * 16 + 15 = 31. Four digits
    // reach at most 65535.
    length = length * 16 + static_cast<unsigned>(digit);
  }
  return length;
}

std::string syncMessage(std::string_view id, uint32_t value) {
  // Readers expect the value at offset 4, so the id must have four characters; longer ones are
  // cut.
  std::string out(id.substr(0, 4));
  appendLE32(out, value);
  return out;
}

std::string syncMessage(std::string_view id, std::string_view payload) {
  return syncMessage(id, static_cast<uint32_t>(payload.size())) + std::string(payload);
}

SyncHeader parseSyncHeader(const char (&bytes)[8]) { return {std::string(bytes, 4), readLE32(bytes + 4)}; }

// Standard output "hi" becomes 01 02 00 00 00 68 69.
std::string shellPacket(ShellPacket id, std::string_view data) {
  std::string out(1, static_cast<char>(id));
  appendLE32(out, static_cast<uint32_t>(data.size()));
  return out + std::string(data);
}

ShellHeader parseShellHeader(const char (&bytes)[kShellHeaderSize]) {
  // The id is not checked against the named values, so callers must expect others.
  return {static_cast<ShellPacket>(static_cast<uint8_t>(bytes[0])), readLE32(bytes + 1)};
}

}  // namespace devicesim
