// The relay's registration reply; kept apart from the request so that it can be fuzzed alone.
#include "relay/registration_reply.h"

#include "base/json.h"

namespace host {

std::optional<relayConf> parseRegistration(const std::string& body) {
  auto json = jsonRead(body);
  if (!json.ok() || !json.value.is_object()) return std::nullopt;
  relayConf conf;
  bool ok = false;
  const Json* okMember = jsonMember(json.value, "ok");
  if (okMember && !okMember->is_null()) {
    if (!okMember->is_boolean()) return std::nullopt;
    ok = okMember->get<bool>();
  }
  if (!jsonStrictText(json.value, "hostId", conf.HostID) || !jsonStrictText(json.value, "secret", conf.Secret) || !ok)
    return std::nullopt;
  return conf;
}

}  // namespace host
