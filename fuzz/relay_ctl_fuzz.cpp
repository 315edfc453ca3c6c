// What a host sends on its control socket, as the relay reads it: any bytes whoever holds a host secret sends.
// A request the relay acts on must be whole and within its rules (known role, owner codes only to transfer,
// hours within a year, a token to remove).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../relaysvc/ctl_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using Kind = relay::CtlRequest::Kind;
  auto r = relay::parseCtlRequest(std::string_view(reinterpret_cast<const char*>(data), size));
  switch (r.kind) {
    case Kind::paircode:
      if (r.role != "owner" && r.role != "control" && r.role != "view") std::abort();
      if (r.role == "owner" && !r.transfer) std::abort();
      if (r.hours < 0 || r.hours > relay::kMaxHours) std::abort();
      break;
    case Kind::unpair:
      if (r.k.empty()) std::abort();
      break;
    case Kind::ignored:
      if (!r.url.empty() || !r.role.empty() || !r.k.empty()) std::abort();
      break;
    default:
      break;
  }
  return 0;
}
