/*
 * Decides whether a Host header names this machine. The header is split into host and port, the
 * port is checked for form only, and the host is compared without regard to case with the fixed
 * loopback names and then with the listen host.
 */
#include "relay/host_header.h"

#include <optional>

#include "base/strings.h"

namespace host {

namespace {

// The host part of a Host header ("[::1]:8790" gives "::1"), or nothing when what follows it is not a port.
std::optional<std::string> headerHost(std::string_view h) {
  std::string_view host, rest;
  if (startsWith(h, "[")) {
    size_t close = h.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // For "[::1]:8790", close is 4, so the host is the 3 characters "::1" and the rest is ":8790".
    host = h.substr(1, close - 1);
    rest = h.substr(close + 1);
  } else {
    // An IPv6 address must have brackets: a bare "::1" splits at its first colon and its rest then
    // fails the digit check.
    size_t colon = h.find(':');
    host = h.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : h.substr(colon);
  }
  if (!rest.empty()) {
    if (rest.size() < 2 || rest[0] != ':') return std::nullopt;
    for (char c : rest.substr(1))
      if (c < '0' || c > '9') return std::nullopt;
  }
  return std::string(host);
}

std::string_view unbracketed(std::string_view h) {
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') return h.substr(1, h.size() - 2);
  return h;
}

}  // namespace

bool localHostHeader(const std::string& hostHeader, const std::string& listenHost) {
  auto host = headerHost(hostHeader);
  if (!host || host->empty()) return false;
  for (std::string_view known : {"127.0.0.1", "localhost", "::1"})
    if (equalFold(*host, known)) return true;
  std::string_view listen = unbracketed(listenHost);
  // An empty listen host adds no further name, leaving just the loopback names.
  return !listen.empty() && equalFold(*host, listen);
}

}  // namespace host
