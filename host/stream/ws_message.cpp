#include "stream/ws_message.h"

#include <limits>
#include <utility>

#include "base/json.h"
#include "base/json_fields.h"

namespace host {

namespace {

// Absent or null "ids" leaves out empty and still succeeds.
bool readIds(const Json& obj, std::vector<int>& out) {
  const Json* m = jsonMember(obj, "ids");
  if (!m || m->is_null()) return true;
  if (!m->is_array()) return false;
  for (const auto& item : *m) {
    // The strict reader looks up a named member, so each element is wrapped in an object first. A
    // null element is refused: [2,null] fails the message.
    Json holder = Json{{"v", item}};
    int v = 0;
    if (item.is_null() || !jsonStrictInt(holder, "v", v)) return false;
    out.push_back(v);
  }
  return true;
}

}  // namespace

std::optional<wsMessage> decodeWsMessage(std::string_view json) {
  auto doc = jsonRead(json);
  if (!doc.ok() || !doc.value.is_object()) return std::nullopt;
  const Json& o = doc.value;
  wsMessage m;
  bool ok = jsonStrictText(o, "t", m.t) && jsonStrictInt(o, "n", m.n) && jsonStrictInt(o, "p", m.p) && jsonStrictNumber(o, "x", m.x) &&
            jsonStrictNumber(o, "y", m.y) && jsonStrictText(o, "k", m.k) && jsonStrictText(o, "text", m.text) && readIds(o, m.ids);
  if (!ok) return std::nullopt;
  return m;
}

std::optional<std::int64_t> readPlainAck(std::string_view text) {
  constexpr std::string_view head = R"({"t":"a","n":)";
  if (text.size() < head.size() + 2 || text.substr(0, head.size()) != head || text.back() != '}') return std::nullopt;
  std::string_view digits = text.substr(head.size(), text.size() - head.size() - 1);
  bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  // At most 18 digits cannot overflow; a leading zero is no JSON number. Both go to the JSON reader.
  if (digits.empty() || digits.size() > 18 || (digits.front() == '0' && digits.size() > 1)) return std::nullopt;
  std::int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

std::optional<int> keyCodeFor(std::string_view name) {
  static const std::pair<std::string_view, int> keys[] = {
      {"back", 4},   {"home", 3},   {"menu", 187}, {"volup", 24}, {"voldown", 25},
      {"mute", 164}, {"enter", 66}, {"bksp", 67},  {"fdel", 112}, {"left", 21},
      {"right", 22}, {"up", 19},    {"down", 20},  {"tab", 61},   {"esc", 111},
  };
  for (const auto& [n, code] : keys)
    if (n == name) return code;
  // Unknown names give nothing, so the caller sends no key.
  return std::nullopt;
}

}  // namespace host
