#pragma once

// A receiver's view of our H.264 RTP packets (RFC 6184 mode 1), written apart from the packetizer so that
// the tests and the fuzz target check it against an independent reading: the NAL units back, and every rule a
// packet breaks as text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::webrtc::testing {

struct depacketized {
  std::vector<std::string> nals;
  std::vector<std::string> kinds;  // "single", "STAP-A", "FU-A" per packet
  std::string fault;               // empty when every packet was well-formed
};

inline std::uint32_t be(std::string_view s, std::size_t at, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// The packets of one access unit, which must all have the given timestamp, SSRC and payload type, sequence
// numbers from firstSeq on (wrapping), the marker on the last one only, and no more than mtu bytes.
inline depacketized depacketize(const std::vector<std::string>& packets, std::uint8_t pt, std::uint32_t ssrc,
                                std::uint16_t firstSeq, std::uint32_t timestamp, std::size_t mtu) {
  depacketized out;
  std::optional<std::string> fu;
  auto fault = [&](std::string what) {
    if (out.fault.empty()) out.fault = std::move(what);
  };
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const std::string& p = packets[i];
    std::string at = "packet " + std::to_string(i) + ": ";
    if (p.size() > mtu) fault(at + "over the MTU");
    if (p.size() < 13) {
      fault(at + "too short");
      continue;
    }
    if (static_cast<unsigned char>(p[0]) != 0x80) fault(at + "not V=2 without padding, extension, CSRC");
    bool marker = (static_cast<unsigned char>(p[1]) & 0x80) != 0;
    if (marker != (i + 1 == packets.size())) fault(at + "marker not on the last packet alone");
    if ((static_cast<unsigned char>(p[1]) & 0x7F) != pt) fault(at + "payload type");
    if (be(p, 2, 2) != static_cast<std::uint16_t>(firstSeq + i)) fault(at + "sequence number");
    if (be(p, 4, 4) != timestamp) fault(at + "timestamp");
    if (be(p, 8, 4) != ssrc) fault(at + "SSRC");
    std::string_view payload(p.data() + 12, p.size() - 12);
    unsigned char head = static_cast<unsigned char>(payload[0]);
    int type = head & 0x1F;
    if (type != 28 && fu) fault(at + "fragments of a NAL unit left unfinished");
    if (type >= 1 && type <= 23) {
      out.kinds.push_back("single");
      out.nals.emplace_back(payload);
    } else if (type == 24) {
      out.kinds.push_back("STAP-A");
      std::size_t k = 1, count = 0;
      unsigned char nri = 0, f = 0;
      while (k + 2 <= payload.size()) {
        std::size_t n = be(payload, k, 2);
        k += 2;
        if (n == 0 || k + n > payload.size()) break;
        nri = std::max<unsigned char>(nri, static_cast<unsigned char>(payload[k]) & 0x60);
        f |= static_cast<unsigned char>(payload[k]) & 0x80;
        out.nals.emplace_back(payload.substr(k, n));
        k += n;
        ++count;
      }
      if (k != payload.size()) fault(at + "STAP-A sizes do not add up");
      if (count < 2) fault(at + "STAP-A with fewer than two units");
      if ((head & 0x60) != nri || (head & 0x80) != f) fault(at + "STAP-A header not the units' NRI/F");
    } else if (type == 28) {
      out.kinds.push_back("FU-A");
      if (payload.size() < 3) {
        fault(at + "FU-A without data");
        continue;
      }
      unsigned char fuHeader = static_cast<unsigned char>(payload[1]);
      bool start = fuHeader & 0x80, end = fuHeader & 0x40;
      if (fuHeader & 0x20) fault(at + "FU-A reserved bit");
      if (start && end) fault(at + "FU-A both start and end (would fit a packet)");
      if (start) {
        if (fu) fault(at + "FU-A start inside a fragmented unit");
        fu = std::string(1, static_cast<char>((head & 0xE0) | (fuHeader & 0x1F)));
      } else if (!fu) {
        fault(at + "FU-A continuation without a start");
        continue;
      } else if (((*fu)[0] & 0x1F) != (fuHeader & 0x1F) || ((*fu)[0] & 0xE0) != (head & 0xE0)) {
        fault(at + "FU-A header changed within a unit");
      }
      fu->append(payload.substr(2));
      if (end) {
        out.nals.push_back(std::move(*fu));
        fu.reset();
      }
    } else {
      fault(at + "payload of type " + std::to_string(type));
    }
  }
  if (fu) fault("the last NAL unit's fragments never end");
  return out;
}

}  // namespace host::webrtc::testing
