#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace relay {

// The messages a host sends back on a tunnel for a plain request: a "head" text with the status and content
// type, the body as binary messages, an "end" text.
struct TunnelHead {
  int status = 0;     // 100 to 599
  std::string ctype;  // may be empty; never holds a control character
};

// The head, or nothing when the message is none (the phone then gets 502).
std::optional<TunnelHead> parseTunnelHead(std::string_view text, bool binary);
// True for the text message that ends the body.
bool isTunnelEnd(std::string_view text, bool binary);

}  // namespace relay
