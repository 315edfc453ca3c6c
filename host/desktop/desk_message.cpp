/*
 * Parses a viewer's JSON into a deskMessage and tells which message types a view-only phone may
 * use.
 */
#include "desktop/desk_message.h"

#include "base/json_fields.h"

namespace host::desktop {

std::optional<deskMessage> decodeDeskMessage(std::string_view json) {
  auto doc = jsonRead(json);
  if (!doc.ok() || !doc.value.is_object()) return std::nullopt;
  const Json& o = doc.value;
  deskMessage m;
  // The chain stops at the first reader that returns false, and the partly filled m is then
  // dropped.
  bool ok = jsonStrictText(o, "t", m.t) && jsonStrictText(o, "sdp", m.sdp) && jsonStrictInt(o, "n", m.n) &&
            jsonStrictNumber(o, "x", m.x) && jsonStrictNumber(o, "y", m.y) && jsonStrictText(o, "b", m.b) &&
            jsonStrictInt(o, "d", m.d) && jsonStrictText(o, "k", m.k) && jsonStrictTexts(o, "keys", m.keys) &&
            jsonStrictText(o, "text", m.text);
  if (!ok) return std::nullopt;
  return m;
}

// Types not named here, unknown ones included, give false.
bool viewOnlyAllows(std::string_view type) {
  return type == "a" || type == "kf" || type == "rtc-offer" || type == "ping";
}

}  // namespace host::desktop
