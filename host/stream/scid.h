#pragma once

#include <cstdint>
#include <string>

namespace host {

// The per-process base of session ids: three random bytes as a big-endian number, times 16, plus 0x10000000.
// Drawn once from the system's cryptographic random source.
std::uint32_t scidBase();

// scidBase from three given bytes (the rule above), for the draw and for tests.
std::uint32_t scidBaseFrom(unsigned char b0, unsigned char b1, unsigned char b2);

// A device's session id: base + index as eight lower-case hexadecimal digits.
std::string sessionId(std::uint32_t base, int index);

// A free local TCP port, or 27183 when none can be bound.
int freePort();

}  // namespace host
