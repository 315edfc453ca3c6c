#include "webrtc/sctp/dcep_message.h"

#include "base/byte_order.h"

namespace host::webrtc {
namespace {

constexpr std::size_t kOpenHeader = 12;  // type, channel type, priority, reliability, two lengths

bool knownChannelType(std::uint8_t t) {
  switch (t) {
    case 0x00:
    case 0x80:
    case 0x01:
    case 0x81:
    case 0x02:
    case 0x82:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<dcepMessage> parseDcep(std::string_view data) {
  if (data.empty()) return std::nullopt;
  auto p = reinterpret_cast<const unsigned char*>(data.data());
  if (p[0] == std::uint8_t(dcepType::ack)) {
    // The ACK is one byte; anything after it is not ours to read.
    return dcepMessage{dcepType::ack, {}};
  }
  if (p[0] != std::uint8_t(dcepType::open) || data.size() < kOpenHeader) return std::nullopt;
  if (!knownChannelType(p[1])) return std::nullopt;
  std::size_t labelLength = readBE16(p + 8), protocolLength = readBE16(p + 10);
  if (data.size() != kOpenHeader + labelLength + protocolLength) return std::nullopt;
  dcepMessage m{dcepType::open, {}};
  m.open.channelType = dcepChannelType(p[1]);
  m.open.priority = readBE16(p + 2);
  m.open.reliability = readBE32(p + 4);
  m.open.label = std::string(data.substr(kOpenHeader, labelLength));
  m.open.protocol = std::string(data.substr(kOpenHeader + labelLength, protocolLength));
  return m;
}

std::string dcepOpenMessage(const dcepOpen& open) {
  // Each length field has 16 bits.
  std::string_view label = std::string_view(open.label).substr(0, 0xffff);
  std::string_view protocol = std::string_view(open.protocol).substr(0, 0xffff);
  std::string out;
  out += char(dcepType::open);
  out += char(open.channelType);
  appendBE16(out, open.priority);
  appendBE32(out, open.reliability);
  appendBE16(out, std::uint16_t(label.size()));
  appendBE16(out, std::uint16_t(protocol.size()));
  out += label;
  out += protocol;
  return out;
}

std::string dcepAckMessage() { return std::string(1, char(dcepType::ack)); }

}  // namespace host::webrtc
