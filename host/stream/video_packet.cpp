#include "stream/video_packet.h"

namespace host {

namespace {
std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
}  // namespace

videoHeader parseVideoHeader(const unsigned char* h) {
  std::uint64_t word = (std::uint64_t(be32(h)) << 32) | be32(h + 4);
  videoHeader v;
  v.sizePacket = word >> 63;
  v.config = (word >> 62) & 1;
  v.key = (word >> 61) & 1;
  v.pts = word & ((std::uint64_t(1) << 61) - 1);
  if (v.sizePacket) {
    v.width = be32(h + 4);
    v.height = be32(h + 8);
  } else {
    v.length = be32(h + 8);
  }
  return v;
}

}  // namespace host
