/*
 * Turns bytes from the platform's random source into ICE text or a 64-bit number, passing its
 * errors on.
 */
#include "webrtc/peer/peer_random.h"

#include <cstring>

#include "platform/random.h"

namespace host::webrtc {

Result<std::string> randomIceText(std::size_t length) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto bytes = platform::randomBytes(length);
  if (!bytes.ok()) return bytes;
  // 64 divides 256, so each character stands for exactly four byte values and none is favoured.
  for (char& c : bytes.value) c = kChars[static_cast<unsigned char>(c) % 64];
  return bytes;
}

Result<std::uint64_t> randomU64() {
  auto bytes = platform::randomBytes(8);
  if (!bytes.ok()) return fail<std::uint64_t>(bytes.err);
  std::uint64_t v = 0;
  std::memcpy(&v, bytes.value.data(), 8);
  return {v, {}};
}

}  // namespace host::webrtc
