#include "core/ws_origins.h"

#include "core/options.h"
#include "net/url.h"
#include "net/websocket.h"

namespace host {

std::vector<std::string> phoneWsOrigins(const std::string& relayUrl) {
  std::vector<std::string> origins = net::wsOrigins();
  if (relayUrl.empty()) return origins;
  auto url = net::parseUrl(relayUrl);
  if (!url.ok() || url.value.host.empty()) return origins;
  // An Origin header names the port only when it is not the scheme's own.
  std::string hostPort = url.value.hostPort;
  const std::string usual = url.value.secure() ? ":443" : ":80";
  if (hostPort.size() > usual.size() && hostPort.ends_with(usual)) hostPort.resize(hostPort.size() - usual.size());
  // The patterns are wildcards: a setting holding wildcard characters must not widen them.
  if (hostPort.find_first_of("*?[") == std::string::npos) origins.push_back(hostPort);
  return origins;
}

std::vector<std::string> phoneWsOrigins() { return phoneWsOrigins(options().relay); }

}  // namespace host
