#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host::webrtc {

// A sender report without report blocks (we receive no media) and an SDES chunk with our CNAME, as one
// compound packet. ntp: 32.32 fixed point seconds since 1900.
std::string rtcpSenderReport(std::uint32_t ssrc, std::uint64_t ntp, std::uint32_t rtpTimestamp, std::uint32_t packets,
                             std::uint32_t octets, std::string_view cname);

struct rtcpKeyRequests {
  int pli = 0, fir = 0;
};

// The key-frame requests in a compound RTCP packet (after SRTCP). A PLI counts whatever media SSRC it names:
// this connection sends one video stream, browsers differ in what they put there (some 0), and a key frame
// too many costs less than a picture frozen until the next request. A FIR counts each of its entries that
// names mediaSsrc, as its FCI is where the target is. Every other packet type is skipped; a compound whose
// lengths do not add up gives zeros.
rtcpKeyRequests readKeyRequests(std::string_view compound, std::uint32_t mediaSsrc);

// RTP and RTCP share one port (RFC 5761): version 2 and a second byte of 192..223 is RTCP.
bool looksLikeRtcp(std::string_view datagram);

}  // namespace host::webrtc
