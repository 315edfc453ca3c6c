#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "relay/phones.h"

namespace host {

// One message from the relay on the control socket; a message uses only the members of its type.
struct controlMessage {
  std::string t;  // "tokens", "paircode", "open"; anything else is ignored
  // tokens
  std::vector<std::string> list;
  std::vector<phoneInfo> phones;
  std::optional<std::string> owner;  // absent or null: no news about the owner
  // paircode
  std::string code;
  std::int64_t ttl = 0;
  // open
  std::string sid;
  std::string path;
  bool http = false;  // "http" present: a plain request with the method and content type below
  std::string method;
  std::string ctype;
};

// Decodes one message (member names without regard to case, unknown members ignored). Nothing when the text
// is not a JSON object or a member has the wrong type: such a message is skipped whole rather than acted on
// in part.
std::optional<controlMessage> decodeControlMessage(std::string_view text);

}  // namespace host
