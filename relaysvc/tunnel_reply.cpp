#include "tunnel_reply.h"

#include "base/json.h"

namespace relay {

std::optional<TunnelHead> parseTunnelHead(std::string_view text, bool binary) {
  if (binary) return std::nullopt;
  auto doc = host::jsonRead(text);
  if (!doc.ok() || !doc.value.is_object()) return std::nullopt;
  const host::Json& msg = doc.value;
  std::string type;
  host::jsonField(msg, "t", type);
  const host::Json* status = host::jsonMember(msg, "status");
  if (type != "head" || !status || !status->is_number_integer()) return std::nullopt;
  const auto code = status->get<std::int64_t>();
  // A status the phone's HTTP stack could not take, or a header value that could split the reply, is no head.
  if (code < 100 || code > 599) return std::nullopt;
  TunnelHead head{static_cast<int>(code), {}};
  host::jsonField(msg, "ctype", head.ctype);
  for (char ch : head.ctype)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) return std::nullopt;
  return head;
}

bool isTunnelEnd(std::string_view text, bool binary) {
  if (binary) return false;
  auto doc = host::jsonRead(text);
  if (!doc.ok() || !doc.value.is_object()) return false;
  std::string type;
  host::jsonField(doc.value, "t", type);
  return type == "end";
}

}  // namespace relay
