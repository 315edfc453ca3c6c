#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace relay {

// A phone request turned away before it reaches the host.
struct Refusal {
  int status = 0;
  std::string contentType;
  std::string body;
};

// Splits "/h/<hostId>/<rest>" into the host id and "/<rest>"; false for any other path or an empty host id.
bool splitPhonePath(std::string_view path, std::string& hostId, std::string& rest);

// The paths an admitted phone of this role may not reach through the relay: the PC's own pages, and what
// its role does not allow. Nothing when the request may go on.
std::optional<Refusal> pathRefusal(std::string_view path, std::string_view role);

// The query the host sees: every "k" the phone sent dropped and its own token appended, so the host applies
// the role of the token the relay admitted, never one the phone chose.
std::string rewriteQuery(std::string_view query, std::string_view token);

}  // namespace relay
