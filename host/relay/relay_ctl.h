#pragma once

#include "relay/relay_state.h"
#include "relay/tunnel_open.h"

namespace host {

// Opens the control socket with this registration and serves it until it drops: the relay's token lists,
// owner and pair codes go to the relay state, each "open" runs runTunnel as a task of its own. Returns at
// once when the socket cannot be opened.
void relayCtl(const relayConf& conf, const tunnelRunner& runTunnel);

// A text with every character (not byte) of secret shown as "*", for log lines.
std::string maskedSecret(std::string_view secret);

}  // namespace host
