#pragma once

#include <string>

namespace host {

// Where relay.json lies: -relaycfg, else relay.json in the parent folder of the tools folder. access.log
// lies in the same folder.
std::string relayConfPath();
// The folder of relay.json.
std::string relayConfDir();

}  // namespace host
