#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace host::webrtc {

// H.264 over RTP (RFC 6184, packetization-mode 1) for one outgoing stream: sequence numbers and counts carry
// on from one access unit to the next.
class h264Packetizer {
 public:
  static constexpr std::size_t headerBytes = 12;  // no CSRCs, no extensions
  static constexpr std::size_t minMtu = 64;       // smaller MTUs are raised to this

  h264Packetizer(std::uint8_t payloadType, std::uint32_t ssrc, std::uint16_t firstSeq, std::size_t mtu = 1200);

  // One access unit (Annex B, 3- or 4-byte start codes) at one RTP timestamp: a single NAL unit packet for each
  // NAL that fits, STAP-A for the small ones before the first slice (parameter sets, SEI), FU-A for the large
  // ones; the marker bit on the last packet. Each packet is handed out in a string with `spare` bytes of
  // capacity beyond it (SRTP appends its tag in place); out may move it away.
  void packetize(std::string_view annexB, std::uint32_t timestamp, const std::function<void(std::string&)>& out,
                 std::size_t spare = 16);

  std::uint32_t packetCount() const { return packets_; }
  std::uint32_t octetCount() const { return octets_; }  // payload bytes, as sender reports count them
  std::uint16_t nextSequence() const { return seq_; }

 private:
  std::uint8_t payloadType_;
  std::uint32_t ssrc_;
  std::uint16_t seq_;
  std::size_t mtu_;
  std::uint32_t packets_ = 0, octets_ = 0;
};

}  // namespace host::webrtc
