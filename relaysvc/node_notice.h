#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace relay {

// The body of one call from another relay node, read and checked: "/node/ctl" carries a host id and the
// message for its control socket, "/node/tokens" and "/node/drop" a host id, "/node/cut" the tokens whose
// requests end.
struct NodeNotice {
  std::string hostId;
  std::string msg;
  std::vector<std::string> tokens;
};

inline constexpr size_t kNodeNoticeBytes = 1 << 20;
inline constexpr size_t kNodeNoticeTokens = 10000;

// Nothing when the body is no JSON object, a member has the wrong type, or there are too many tokens.
std::optional<NodeNotice> parseNodeNotice(std::string_view body);
std::string writeNodeNotice(const NodeNotice& notice);

}  // namespace relay
