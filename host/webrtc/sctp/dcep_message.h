#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host::webrtc {

// The data channel establishment messages (RFC 8832), carried with PPID 50 on the channel's own stream.
enum class dcepType : std::uint8_t { ack = 0x02, open = 0x03 };

// Channel types of DATA_CHANNEL_OPEN: the high bit means unordered delivery.
enum class dcepChannelType : std::uint8_t {
  reliable = 0x00,
  reliableUnordered = 0x80,
  partialRexmit = 0x01,
  partialRexmitUnordered = 0x81,
  partialTimed = 0x02,
  partialTimedUnordered = 0x82,
};

struct dcepOpen {
  dcepChannelType channelType = dcepChannelType::reliable;
  std::uint16_t priority = 0;
  std::uint32_t reliability = 0;  // retransmissions or milliseconds, by the channel type
  std::string label, protocol;

  bool unordered() const { return (std::uint8_t(channelType) & 0x80) != 0; }
  bool operator==(const dcepOpen&) const = default;
};

struct dcepMessage {
  dcepType type = dcepType::ack;
  dcepOpen open;  // for type open
};

// Reads one DCEP message as the other side sent it; nullopt for an unknown type or channel type, or lengths
// that do not match the bytes there are.
std::optional<dcepMessage> parseDcep(std::string_view data);

std::string dcepOpenMessage(const dcepOpen& open);
std::string dcepAckMessage();

}  // namespace host::webrtc
