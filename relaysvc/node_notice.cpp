#include "node_notice.h"

#include "base/json.h"

namespace relay {

std::optional<NodeNotice> parseNodeNotice(std::string_view body) {
  if (body.size() > kNodeNoticeBytes) return std::nullopt;
  auto doc = host::jsonRead(body);
  if (!doc.ok() || !doc.value.is_object()) return std::nullopt;
  NodeNotice out;
  for (auto [name, into] : {std::pair{"hostId", &out.hostId}, std::pair{"msg", &out.msg}}) {
    const host::Json* m = host::jsonMember(doc.value, name);
    if (!m) continue;
    if (!m->is_string()) return std::nullopt;
    *into = m->get<std::string>();
  }
  if (const host::Json* list = host::jsonMember(doc.value, "tokens")) {
    if (!list->is_array() || list->size() > kNodeNoticeTokens) return std::nullopt;
    for (const auto& t : *list) {
      if (!t.is_string()) return std::nullopt;
      out.tokens.push_back(t.get<std::string>());
    }
  }
  return out;
}

std::string writeNodeNotice(const NodeNotice& notice) {
  host::Json doc = host::Json::object();
  if (!notice.hostId.empty()) doc["hostId"] = notice.hostId;
  if (!notice.msg.empty()) doc["msg"] = notice.msg;
  if (!notice.tokens.empty()) doc["tokens"] = notice.tokens;
  return host::jsonWrite(doc);
}

}  // namespace relay
