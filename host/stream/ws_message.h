#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One text message from a device viewer; members it did not carry keep their zero values.
struct wsMessage {
  std::string t;           // the message type
  std::int64_t n = 0;      // "a": total bytes received
  std::int64_t p = 0;      // touch pointer id
  double x = 0, y = 0;     // touch position as fractions of the picture
  std::string k;           // key name, or "paste" for "clip_set"
  std::string text;        // "text", "clip_set"
  std::vector<int> ids;    // further device indexes that get the input
};

// Decodes a viewer's JSON object; nothing when it is no object or a known member has the wrong type.
std::optional<wsMessage> decodeWsMessage(std::string_view json);

// The "n" of an acknowledgement in exactly the form the phone app writes it ({"t":"a","n":123}), read without the
// JSON reader: one comes with every video message, and the JSON reader was a third of each viewer's cost.
// Nothing for any other text, which then goes to decodeWsMessage (which reads such a text the same way).
std::optional<std::int64_t> readPlainAck(std::string_view text);

// The Android key code for one of the viewer's key names, or nothing.
std::optional<int> keyCodeFor(std::string_view name);

}  // namespace host
