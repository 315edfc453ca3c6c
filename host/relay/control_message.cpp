#include "relay/control_message.h"

#include "base/json.h"

namespace host {

namespace {

// Reads member name into out when present and not null; false when it has another type.
bool readText(const Json& obj, std::string_view name, std::string& out) {
  const Json* m = jsonMember(obj, name);
  if (!m || m->is_null()) return true;
  if (!m->is_string()) return false;
  out = m->get<std::string>();
  return true;
}

bool readInt(const Json& obj, std::string_view name, std::int64_t& out) {
  const Json* m = jsonMember(obj, name);
  if (!m || m->is_null()) return true;
  if (m->is_number_integer()) {
    // An unsigned value above the signed range is no signed 64-bit integer.
    if (m->is_number_unsigned() && m->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return false;
    out = m->get<std::int64_t>();
    return true;
  }
  return false;
}

bool readTexts(const Json& obj, std::string_view name, std::vector<std::string>& out) {
  const Json* m = jsonMember(obj, name);
  if (!m || m->is_null()) return true;
  if (!m->is_array()) return false;
  for (const Json& item : *m) {
    if (!item.is_string()) return false;
    out.push_back(item.get<std::string>());
  }
  return true;
}

bool readPhone(const Json& obj, phoneInfo& out) {
  if (obj.is_null()) return true;
  return obj.is_object() && readText(obj, "k", out.K) && readText(obj, "name", out.Name) &&
         readInt(obj, "added", out.Added) && readText(obj, "role", out.Role) && readInt(obj, "exp", out.Exp);
}

bool readPhones(const Json& obj, std::vector<phoneInfo>& out) {
  const Json* m = jsonMember(obj, "phones");
  if (!m || m->is_null()) return true;
  if (!m->is_array()) return false;
  for (const Json& item : *m) {
    phoneInfo p;
    if (!readPhone(item, p)) return false;
    out.push_back(std::move(p));
  }
  return true;
}

bool readOwner(const Json& obj, std::optional<std::string>& out) {
  const Json* m = jsonMember(obj, "owner");
  if (!m || m->is_null()) return true;
  if (!m->is_string()) return false;
  out = m->get<std::string>();
  return true;
}

bool readHttp(const Json& obj, controlMessage& out) {
  const Json* m = jsonMember(obj, "http");
  if (!m || m->is_null()) return true;
  if (!m->is_object()) return false;
  out.http = true;
  return readText(*m, "method", out.method) && readText(*m, "ctype", out.ctype);
}

}  // namespace

std::optional<controlMessage> decodeControlMessage(std::string_view text) {
  auto json = jsonRead(text);
  if (!json.ok() || !json.value.is_object()) return std::nullopt;
  const Json& obj = json.value;
  controlMessage m;
  bool ok = readText(obj, "t", m.t) && readTexts(obj, "list", m.list) && readPhones(obj, m.phones) &&
            readOwner(obj, m.owner) && readText(obj, "code", m.code) && readInt(obj, "ttl", m.ttl) &&
            readText(obj, "sid", m.sid) && readText(obj, "path", m.path) && readHttp(obj, m);
  if (!ok) return std::nullopt;
  return m;
}

}  // namespace host
