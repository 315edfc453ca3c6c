/*
 * Derives both locations from the options on every call.
 */
#include "relay/relay_conf.h"

#include "core/options.h"
#include "platform/system.h"

namespace host {

std::string relayConfPath() {
  if (!options().relaycfg.empty()) return options().relaycfg;
  // With tools at "/a/tools" the parent is "/a", which gives "/a/relay.json".
  return platform::joinPath(platform::dirName(options().tools), "relay.json");
}

std::string relayConfDir() { return platform::dirName(relayConfPath()); }

}  // namespace host
