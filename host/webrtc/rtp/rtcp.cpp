#include "webrtc/rtp/rtcp.h"

#include "base/byte_order.h"

namespace host::webrtc {

namespace {

constexpr std::uint8_t kSenderReport = 200, kSdes = 202, kPayloadFeedback = 206;
constexpr std::uint8_t kPli = 1, kFir = 4;
constexpr std::uint8_t kCnameItem = 1;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// V=2, P=0, the count or format, the type and the length in 32-bit words minus one.
void header(std::string& out, std::uint8_t count, std::uint8_t type, std::size_t bytes) {
  out += char(0x80 | (count & 0x1F));
  out += char(type);
  appendBE16(out, static_cast<std::uint16_t>(bytes / 4 - 1));
}

}  // namespace

std::string rtcpSenderReport(std::uint32_t ssrc, std::uint64_t ntp, std::uint32_t rtpTimestamp, std::uint32_t packets,
                             std::uint32_t octets, std::string_view cname) {
  if (cname.size() > 255) cname = cname.substr(0, 255);
  std::string out;
  header(out, 0, kSenderReport, 28);
  appendBE32(out, ssrc);
  appendBE64(out, ntp);
  appendBE32(out, rtpTimestamp);
  appendBE32(out, packets);
  appendBE32(out, octets);

  // SSRC, the CNAME item, then the item list's end: at least one zero byte, up to the next 32-bit word.
  std::size_t chunk = 4 + 2 + cname.size() + 1;
  chunk = (chunk + 3) / 4 * 4;
  header(out, 1, kSdes, 4 + chunk);
  appendBE32(out, ssrc);
  out += char(kCnameItem);
  out += char(cname.size());
  out.append(cname);
  out.append(chunk - 6 - cname.size(), '\0');
  return out;
}

rtcpKeyRequests readKeyRequests(std::string_view compound, std::uint32_t mediaSsrc) {
  rtcpKeyRequests found;
  if (compound.empty()) return found;
  while (!compound.empty()) {
    if (compound.size() < 4) return {};
    const unsigned char* p = bytes(compound);
    if ((p[0] >> 6) != 2) return {};
    std::size_t length = (std::size_t(readBE16(p + 2)) + 1) * 4;
    if (length > compound.size()) return {};
    std::uint8_t format = p[0] & 0x1F, type = p[1];
    if (type == kPayloadFeedback && length >= 12) {
      if (format == kPli) ++found.pli;
      if (format == kFir) {
        // FCI entries of 8 bytes after the sender and media SSRCs: SSRC, sequence number, reserved.
        for (std::size_t at = 12; at + 8 <= length; at += 8)
          if (readBE32(p + at) == mediaSsrc) ++found.fir;
      }
    }
    compound.remove_prefix(length);
  }
  return found;
}

bool looksLikeRtcp(std::string_view datagram) {
  if (datagram.size() < 8) return false;
  const unsigned char* p = bytes(datagram);
  return (p[0] >> 6) == 2 && p[1] >= 192 && p[1] <= 223;
}

}  // namespace host::webrtc
