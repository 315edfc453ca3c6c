// The encoder's access units as the packetizer gets them (any Annex B bytes): every packet within the MTU,
// well-formed for a receiver, and the NAL units it reads back the input's (less the types RTP gives other
// meanings). The first byte picks the MTU.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/annexb_split.h"
#include "webrtc/rtp/h264_depacketize.h"
#include "webrtc/rtp/h264_packetizer.h"

using namespace host::webrtc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::size_t mtu = h264Packetizer::minMtu + std::size_t(data[0]) * 5;
  std::string_view unit(reinterpret_cast<const char*>(data + 1), size - 1);

  h264Packetizer packetizer(102, 0x01020304, 65530, mtu);
  std::vector<std::string> packets;
  packetizer.packetize(unit, 3000, [&](std::string& p) { packets.push_back(std::move(p)); });

  std::vector<std::string> expected;
  for (auto nal : host::splitAnnexB(unit)) {
    int type = static_cast<unsigned char>(nal[0]) & 0x1F;
    if (type >= 1 && type <= 23) expected.emplace_back(nal);  // the others are never sent
  }
  auto got = testing::depacketize(packets, 102, 0x01020304, 65530, 3000, mtu);
  if (!got.fault.empty() || got.nals != expected || packetizer.packetCount() != packets.size()) __builtin_trap();
  return 0;
}
