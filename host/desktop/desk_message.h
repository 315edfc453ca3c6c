#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::desktop {

// One text message from a desktop viewer; members it did not carry keep their zero values.
struct deskMessage {
  std::string t;                  // the message type
  std::string sdp;                // "rtc-offer"
  std::int64_t n = 0;             // "a": bytes received; "q": 1 asks for low quality
  double x = 0, y = 0;            // fractions of the picture, or pixels for "mrel"
  std::string b;                  // "r" for the right button; "paste" for "clip_set"
  std::int32_t d = 0;             // wheel delta
  std::string k;                  // key name
  std::vector<std::string> keys;  // key names of a combination
  std::string text;               // text to type or to put on the clipboard
};

// Decodes a viewer's JSON object; nothing when it is no object or a known member has the wrong type (so a
// malformed request is dropped whole, never acted on with a converted value).
std::optional<deskMessage> decodeDeskMessage(std::string_view json);

// Whether a view-only phone's message of this type is acted on: acknowledgements, key-frame requests, the
// WebRTC offer and ping; nothing that reaches the PC's input or clipboard.
bool viewOnlyAllows(std::string_view type);

}  // namespace host::desktop
