#pragma once

#include <functional>
#include <string>

#include "relay/relay_state.h"

namespace host {

// One phone request the relay asked the host to carry ("open" on the control socket).
struct tunnelOpen {
  std::string sid;
  std::string path;     // path and query, beginning with "/"
  bool isHTTP = false;  // "http" present: one plain request; absent: a WebSocket conversation
  std::string method;
  std::string ctype;
};

// Serves one tunnel for the control session's registration; each call runs as a task of its own.
using tunnelRunner = std::function<void(const relayConf& session, const tunnelOpen& open)>;

// relayTunnel (relay/tunnel.h) in the product; tests give their own.
void relayTunnel(const relayConf& session, const tunnelOpen& open);

}  // namespace host
