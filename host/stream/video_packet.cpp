/*
 * Unpacks a big-endian packet header into a videoHeader.
 */
#include "stream/video_packet.h"

#include "base/byte_order.h"

namespace host {

videoHeader parseVideoHeader(const unsigned char* h) {
  std::uint64_t word = readBE64(h);
  videoHeader v;
  v.sizePacket = word >> 63;
  v.config = (word >> 62) & 1;
  v.key = (word >> 61) & 1;
  v.pts = word & ((std::uint64_t(1) << 61) - 1);
  // A first byte of 0x80 marks a size packet, whose width overlaps the low half of word.
  if (v.sizePacket) {
    v.width = readBE32(h + 4);
    v.height = readBE32(h + 8);
  } else {
    v.length = readBE32(h + 8);
  }
  return v;
}

}  // namespace host
