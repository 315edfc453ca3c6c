#include "webrtc/rtp/h264_packetizer.h"

#include <algorithm>
#include <vector>

#include "base/annexb_split.h"
#include "base/byte_order.h"

namespace host::webrtc {

namespace {

constexpr std::uint8_t kStapA = 24, kFuA = 28;

int nalType(std::string_view nal) { return static_cast<unsigned char>(nal[0]) & 0x1F; }
bool isSlice(std::string_view nal) { return nalType(nal) >= 1 && nalType(nal) <= 5; }
// Types 0 and 24..31 are left unspecified by H.264 and mean aggregates and fragments in RTP: a receiver would
// misread such a unit sent on its own, and no decoder needs one.
bool isSendable(std::string_view nal) { return nalType(nal) >= 1 && nalType(nal) <= 23; }

}  // namespace

h264Packetizer::h264Packetizer(std::uint8_t payloadType, std::uint32_t ssrc, std::uint16_t firstSeq,
                               std::size_t mtu)
    : payloadType_(payloadType & 0x7F), ssrc_(ssrc), seq_(firstSeq), mtu_(std::max(mtu, minMtu)) {}

void h264Packetizer::packetize(std::string_view annexB, std::uint32_t timestamp,
                               const std::function<void(std::string&)>& out, std::size_t spare) {
  std::vector<std::string_view> nals = splitAnnexB(annexB);
  std::erase_if(nals, [](std::string_view nal) { return !isSendable(nal); });
  const std::size_t room = mtu_ - headerBytes;  // payload bytes one packet holds

  // Packets are made one step behind, so the last one of the unit is known when it goes out (the marker).
  std::string pending;
  auto start = [&](std::size_t payloadBytes) {
    if (!pending.empty()) out(pending);
    pending.clear();
    pending.reserve(headerBytes + payloadBytes + spare);
    pending += char(0x80);
    pending += char(payloadType_);
    appendBE16(pending, seq_++);
    appendBE32(pending, timestamp);
    appendBE32(pending, ssrc_);
    ++packets_;
    octets_ += static_cast<std::uint32_t>(payloadBytes);
  };

  auto single = [&](std::string_view nal) {
    start(nal.size());
    pending.append(nal);
  };
  auto fragments = [&](std::string_view nal) {
    const std::uint8_t header = static_cast<std::uint8_t>(nal[0]);
    std::string_view body = nal.substr(1);
    const std::size_t chunk = room - 2;
    for (std::size_t at = 0; at < body.size(); at += chunk) {
      std::string_view piece = body.substr(at, chunk);
      std::uint8_t fu = header & 0x1F;
      if (at == 0) fu |= 0x80;
      if (at + piece.size() == body.size()) fu |= 0x40;
      start(2 + piece.size());
      pending += char((header & 0xE0) | kFuA);
      pending += char(fu);
      pending.append(piece);
    }
  };
  auto send = [&](std::string_view nal) { nal.size() <= room ? single(nal) : fragments(nal); };

  // The NALs before the first slice go together while they fit, each with its 2-byte size.
  std::size_t i = 0;
  while (i < nals.size() && !isSlice(nals[i])) {
    std::size_t j = i, bytes = 1;
    while (j < nals.size() && !isSlice(nals[j]) && bytes + 2 + nals[j].size() <= room) bytes += 2 + nals[j++].size();
    if (j - i < 2) {
      send(nals[i++]);
      continue;
    }
    std::uint8_t f = 0, nri = 0;
    for (std::size_t k = i; k < j; ++k) {
      f |= static_cast<std::uint8_t>(nals[k][0]) & 0x80;
      nri = std::max<std::uint8_t>(nri, static_cast<std::uint8_t>(nals[k][0]) & 0x60);
    }
    start(bytes);
    pending += char(f | nri | kStapA);
    for (; i < j; ++i) {
      appendBE16(pending, static_cast<std::uint16_t>(nals[i].size()));
      pending.append(nals[i]);
    }
  }
  for (; i < nals.size(); ++i) send(nals[i]);

  if (pending.empty()) return;
  pending[1] = char(pending[1] | 0x80);
  out(pending);
}

}  // namespace host::webrtc
