#pragma once

#include <cstddef>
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

// The shell protocol (feature "shell_v2"): packets of a one-byte id, a little-endian 32-bit length and data.
enum class ShellPacket : uint8_t { Stdin = 0, Stdout = 1, Stderr = 2, Exit = 3, CloseStdin = 4, WindowSize = 5 };
constexpr size_t kShellHeaderSize = 5;
std::string shellPacket(ShellPacket id, std::string_view data);
struct ShellHeader {
  ShellPacket id = ShellPacket::Stdout;
  uint32_t length = 0;
};
ShellHeader parseShellHeader(const char (&bytes)[kShellHeaderSize]);

}  // namespace devicesim
