#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// scrcpy control messages, byte for byte (numbers big-endian, the first byte is the type).

// Inject keycode (type 0, 14 bytes); action 0 down, 1 up.
std::string keycodeMsg(int action, std::uint32_t keycode);
// Inject text (type 1): the text cut to its first 300 bytes.
std::string textMsg(std::string_view text);
// Inject touch (type 2, 32 bytes): x and y are fractions of the picture w × h; action 0 down, 1 up, 2 move.
std::string touchMsg(int action, std::int64_t pointer, double x, double y, int w, int h);
// Get clipboard (type 8) without a copy key.
std::string getClipboardMsg();
// Set clipboard (type 9): sequence, paste flag, text.
std::string setClipboardMsg(std::uint64_t sequence, std::string_view text, bool paste);
// Reset video (type 17): the server restarts its encoder and sends a configuration and a key frame.
std::string resetVideoMsg();

constexpr size_t maxInjectedText = 300;

}  // namespace host
