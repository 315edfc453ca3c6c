#pragma once

#include <cstdint>

namespace host {

// Largest payload a video packet may announce.
constexpr std::uint32_t maxVideoPayload = 16777216;

// One 12-byte packet header of the server's video stream.
struct videoHeader {
  bool sizePacket = false;  // bit 63: width and height follow in the header, no payload
  bool config = false;      // bit 62: codec configuration (SPS/PPS)
  bool key = false;         // bit 61: key frame
  std::uint64_t pts = 0;    // bits 60..0: presentation time in microseconds
  std::uint32_t width = 0, height = 0;  // size packets
  std::uint32_t length = 0;             // media packets: payload length
};

videoHeader parseVideoHeader(const unsigned char* h);

}  // namespace host
