/*
 * Decodes relay messages from JSON text into one flat struct, checking types on the way. Each
 * helper reads one member, returns false only for a wrong type, and lets absent or null pass with
 * the defaults left in place. The decoder chains them, stops at the first failure and then drops
 * the partly filled struct.
 */
#include "relay/control_message.h"

#include "base/json.h"
#include "base/json_fields.h"

namespace host {

namespace {

// A null item passes as a phone with every field at its default, so it still takes a place in the
// list.
bool readPhone(const Json& obj, phoneInfo& out) {
  if (obj.is_null()) return true;
  return obj.is_object() && jsonStrictText(obj, "k", out.K) && jsonStrictText(obj, "name", out.Name) &&
         jsonStrictInt(obj, "added", out.Added) && jsonStrictText(obj, "role", out.Role) &&
         jsonStrictInt(obj, "exp", out.Exp);
}

bool readPhones(const Json& obj, std::vector<phoneInfo>& out) {
  const Json* m = jsonMember(obj, "phones");
  if (!m || m->is_null()) return true;
  if (!m->is_array()) return false;
  for (const Json& item : *m) {
    phoneInfo p;
    // One bad phone fails the entire message, so a partial list never replaces the current phones.
    if (!readPhone(item, p)) return false;
    out.push_back(std::move(p));
  }
  return true;
}

bool readOwner(const Json& obj, std::optional<std::string>& out) {
  const Json* m = jsonMember(obj, "owner");
  if (!m || m->is_null()) return true;
  if (!m->is_string()) return false;
  // Set only for a real string, so an empty owner name stays distinct from no owner member at all.
  out = m->get<std::string>();
  return true;
}

bool readHttp(const Json& obj, controlMessage& out) {
  const Json* m = jsonMember(obj, "http");
  if (!m || m->is_null()) return true;
  if (!m->is_object()) return false;
  // The member's presence alone marks a plain request, even when its object is empty.
  out.http = true;
  return jsonStrictText(*m, "method", out.method) && jsonStrictText(*m, "ctype", out.ctype);
}

}  // namespace

std::optional<controlMessage> decodeControlMessage(std::string_view text) {
  auto json = jsonRead(text);
  if (!json.ok() || !json.value.is_object()) return std::nullopt;
  const Json& obj = json.value;
  controlMessage m;
  bool ok = jsonStrictText(obj, "t", m.t) && jsonStrictTexts(obj, "list", m.list) && readPhones(obj, m.phones) &&
            readOwner(obj, m.owner) && jsonStrictText(obj, "code", m.code) && jsonStrictInt(obj, "ttl", m.ttl) &&
            jsonStrictText(obj, "sid", m.sid) && jsonStrictText(obj, "path", m.path) && readHttp(obj, m);
  if (!ok) return std::nullopt;
  return m;
}

}  // namespace host
