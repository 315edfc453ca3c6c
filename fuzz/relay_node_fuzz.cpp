// What another relay node sends in a node call's body, as a node reads it: any bytes whoever holds the node
// secret sends. A notice read back must be within its limits and survive being written and read again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../relaysvc/node_notice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  auto n = relay::parseNodeNotice(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!n) return 0;
  if (n->tokens.size() > relay::kNodeNoticeTokens) std::abort();
  if (size > relay::kNodeNoticeBytes) std::abort();
  auto again = relay::parseNodeNotice(relay::writeNodeNotice(*n));
  if (!again || again->hostId != n->hostId || again->msg != n->msg || again->tokens != n->tokens) std::abort();
  return 0;
}
