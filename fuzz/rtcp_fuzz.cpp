// RTCP from a phone (after SRTCP): the key-frame requests in a compound, and our own sender report read back
// with the same walker. The first 4 bytes name our SSRC, the rest is the compound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "webrtc/rtp/rtcp.h"

using namespace host::webrtc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  std::uint32_t ssrc = std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 | std::uint32_t(data[2]) << 8 | data[3];
  std::string_view compound(reinterpret_cast<const char*>(data + 4), size - 4);
  auto got = readKeyRequests(compound, ssrc);
  // Every PLI takes 12 bytes at least, every FIR entry 8.
  if (got.pli < 0 || got.fir < 0 || std::size_t(got.pli) * 12 > compound.size() ||
      std::size_t(got.fir) * 8 > compound.size())
    __builtin_trap();
  (void)looksLikeRtcp(compound);

  std::string sr = rtcpSenderReport(ssrc, 0, 0, 0, 0, compound.substr(0, 300));
  if (sr.size() % 4 != 0 || !looksLikeRtcp(sr)) __builtin_trap();
  auto own = readKeyRequests(sr, ssrc);
  if (own.pli != 0 || own.fir != 0) __builtin_trap();
  // Our report followed by a PLI: the walker must get past the report's lengths to find it.
  std::string withPli = sr + std::string("\x81\xce\x00\x02\0\0\0\0\0\0\0\0", 12);
  if (readKeyRequests(withPli, ssrc).pli != 1) __builtin_trap();
  return 0;
}
