#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace relay {

// One message a host sends on its control socket, read and checked; anything unusable is `ignored`.
struct CtlRequest {
  enum class Kind { ignored, url, paircode, unpair, unpairall, unbindowner };
  Kind kind = Kind::ignored;
  std::string url;          // url: as sent (the quick-tunnel pattern is the service's check)
  std::string role;         // paircode: "owner", "control" or "view"; "owner" only with transfer
  std::int64_t hours = 0;   // paircode: 0 (no end) to kMaxHours
  bool transfer = false;    // paircode
  std::string k;            // unpair: the phone's token, never empty
};

inline constexpr std::int64_t kMaxHours = 8760;

CtlRequest parseCtlRequest(std::string_view text);

}  // namespace relay
