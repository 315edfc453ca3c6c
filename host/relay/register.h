#pragma once

#include <string>

#include "base/error.h"
#include "relay/relay_state.h"

namespace host {

// Whether two relay base URLs name the same relay: equal after one trailing "/" is dropped from each, with
// defaultRelay() and formerRelay() counting as one relay.
bool sameRelay(const std::string& a, const std::string& b);

// The registration to use with the -relay setting: the one in relay.json when it was made with the same relay
// (its stored base URL is then what the sockets use), else a new one from the relay, written to relay.json.
// On an error the value holds the stored fields, possibly empty.
Result<relayConf> relayEnsureRegistered();

}  // namespace host
