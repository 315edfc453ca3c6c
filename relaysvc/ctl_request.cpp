#include "ctl_request.h"

#include "base/json.h"

namespace relay {

namespace {
bool knownRole(const std::string& role) { return role == "owner" || role == "control" || role == "view"; }
}  // namespace

CtlRequest parseCtlRequest(std::string_view text) {
  CtlRequest out;
  auto doc = host::jsonRead(text);
  if (!doc.ok() || !doc.value.is_object()) return out;
  const host::Json& msg = doc.value;
  std::string type;
  host::jsonField(msg, "t", type);
  if (type == "url") {
    host::jsonField(msg, "url", out.url);
    out.kind = CtlRequest::Kind::url;
  } else if (type == "paircode") {
    std::int64_t hours = -1;
    host::jsonField(msg, "role", out.role);
    const host::Json* h = host::jsonMember(msg, "hours");
    if (h && h->is_number_integer()) hours = h->get<std::int64_t>();
    host::jsonField(msg, "transfer", out.transfer);
    if (!knownRole(out.role) || (out.role == "owner" && !out.transfer) || hours < 0 || hours > kMaxHours)
      return CtlRequest{};
    out.hours = hours;
    out.kind = CtlRequest::Kind::paircode;
  } else if (type == "unpair") {
    host::jsonField(msg, "k", out.k);
    if (!out.k.empty()) out.kind = CtlRequest::Kind::unpair;
  } else if (type == "unpairall") {
    out.kind = CtlRequest::Kind::unpairall;
  } else if (type == "unbindowner") {
    out.kind = CtlRequest::Kind::unbindowner;
  }
  return out;
}

}  // namespace relay
