#pragma once

#include <optional>
#include <string>

#include "relay/relay_state.h"

namespace host {

// The new host id and secret of the relay's reply to a registration, or nothing when the relay did not
// register the host. A body that is not such an object, or has members of the wrong types, counts as a
// refusal.
std::optional<relayConf> parseRegistration(const std::string& body);

}  // namespace host
