#include "relay/relay_file.h"

#include "base/json.h"
#include "platform/private_file.h"
#include "platform/system.h"

namespace host {

std::string relayFileText(const relayConf& conf) {
  return jsonWrite(Json{{"relay", conf.Relay}, {"hostId", conf.HostID}, {"secret", conf.Secret}});
}

relayConf readRelayFile(const std::string& path) {
  auto text = platform::readFile(path);
  if (!text.ok()) return {};
  return parseRelayFile(text.value);
}

relayConf parseRelayFile(std::string_view text) {
  auto json = jsonRead(text);
  if (!json.ok() || !json.value.is_object()) return {};
  relayConf conf;
  if (!jsonStrictText(json.value, "relay", conf.Relay) || !jsonStrictText(json.value, "hostId", conf.HostID) ||
      !jsonStrictText(json.value, "secret", conf.Secret))
    return {};
  return conf;
}

Error writeRelayFile(const std::string& path, const relayConf& conf) {
  return platform::replacePrivateFile(path, relayFileText(conf));
}

}  // namespace host
