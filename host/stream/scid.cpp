/*
 * Makes the ids that tell this process's device sessions apart and finds local ports.
 */
#include "stream/scid.h"

#include <fmt/format.h>

#include "base/log.h"
#include "net/tcp_listen.h"
#include "platform/random.h"

namespace host {

std::uint32_t scidBaseFrom(unsigned char b0, unsigned char b1, unsigned char b2) {
  std::uint32_t n = (std::uint32_t(b0) << 16) | (std::uint32_t(b1) << 8) | b2;
  // Bytes 00 01 02 give 0x102, then 0x10001020. The factor 16 leaves the last hex digit zero for
  // indexes 0 to 15, and the largest base, 0x1FFFFFF0, still fits in 31 bits.
  return n * 16 + 0x10000000u;
}

std::uint32_t scidBase() {
  static const std::uint32_t base = [] {
    auto bytes = platform::randomBytes(3);
    if (!bytes.ok()) logFatal("random source: " + bytes.err.text());  // ids must not be predictable
    const auto& b = bytes.value;
    return scidBaseFrom(b[0], b[1], b[2]);
  }();
  return base;
}

std::string sessionId(std::uint32_t base, int index) { return fmt::format("{:08x}", base + std::uint32_t(index)); }

int freePort() {
  auto port = net::pickFreePort();
  return port.ok() ? port.value : 27183;
}

}  // namespace host
