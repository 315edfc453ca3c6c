/*
 * Finds which user owns a TCP socket by scanning the text of a kernel socket table.
 * tableSocketOwner passes it line by line to parseProcTcpLine, which splits a line into words and
 * turns the endpoints and uid into numbers; a line that does not parse is skipped. The words are
 * views into the caller's text, so that text must outlive the parsing.
 */
#include "platform/proc_net_tcp.h"

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace host::platform {

namespace {

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

template <class T>
std::optional<T> parseNumber(std::string_view text, int base) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be one number in T's range: "1F90x" fails, and so does a hex port "10000",
  // which overflows 16 bits.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "0100007F:1F90" (IPv4) or 32 hex digits and a port (IPv6). The kernel prints each 32-bit word of the
// address as it lies in memory, read as a number of this machine's byte order.
std::optional<tcpEndpoint> parseHexEndpoint(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view addr = text.substr(0, colon);
  auto port = parseNumber<std::uint16_t>(text.substr(colon + 1), 16);
  if (!port || (addr.size() != 8 && addr.size() != 32)) return std::nullopt;
  std::uint8_t raw[16];
  for (size_t w = 0; w < addr.size() / 8; ++w) {
    auto word = parseNumber<std::uint32_t>(addr.substr(w * 8, 8), 16);
    if (!word) return std::nullopt;
    // Copying the word's memory restores the address order: on a little-endian machine 0100007F
    // becomes bytes 7F 00 00 01, that is 127.0.0.1.
    std::memcpy(raw + 4 * w, &*word, 4);
  }
  tcpEndpoint ep;
  ep.port = *port;
  if (addr.size() == 8)
    ep.addr = ipv4Mapped(raw);
  else
    std::memcpy(ep.addr.data(), raw, 16);
  return ep;
}

}  // namespace

std::optional<procTcpRow> parseProcTcpLine(std::string_view line) {
  auto w = words(line);
  // A row's first word ends in a colon ("0:"), the heading's does not; eight words are needed
  // because the uid is the eighth.
  if (w.size() < 8 || w[0].empty() || w[0].back() != ':') return std::nullopt;
  auto local = parseHexEndpoint(w[1]);
  auto remote = parseHexEndpoint(w[2]);
  auto uid = parseNumber<unsigned long>(w[7], 10);
  if (!local || !remote || !uid) return std::nullopt;
  return procTcpRow{*local, *remote, *uid};
}

std::optional<unsigned long> tableSocketOwner(std::string_view table, const tcpEndpoint& self,
                                              const tcpEndpoint& other) {
  while (!table.empty()) {
    size_t end = table.find('\n');
    // On a last line without a newline end is npos, so substr takes all that is left.
    auto row = parseProcTcpLine(table.substr(0, end));
    if (row && row->local == self && row->remote == other) return row->uid;
    table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
  }
  return std::nullopt;
}

}  // namespace host::platform
