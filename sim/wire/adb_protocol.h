#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The ADB host protocol's byte formats, shared by the simulated server and the stand-in client.
namespace devicesim {

// A request or reply string: four hexadecimal digits of length, then the bytes.
std::string protocolString(std::string_view payload);
// The length of a four-digit hexadecimal prefix; nothing when a digit is not hexadecimal.
std::optional<unsigned> parseHexLength(std::string_view prefix);

// A sync message header: a four-letter id and a little-endian 32-bit value (a length, mode or time).
std::string syncMessage(std::string_view id, uint32_t value);
std::string syncMessage(std::string_view id, std::string_view payload);  // header with the length, then payload
struct SyncHeader {
  std::string id;
  uint32_t value = 0;
};
SyncHeader parseSyncHeader(const char (&bytes)[8]);

// The largest DATA chunk of a sync transfer.
constexpr uint32_t kSyncMaxChunk = 64 * 1024;

}  // namespace devicesim
