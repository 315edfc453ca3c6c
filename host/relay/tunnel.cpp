#include "relay/tunnel_open.h"

namespace host {

// Placeholder so this branch links; relayTunnel itself comes with the tunnel's own sources.
void relayTunnel(const relayConf&, const tunnelOpen&) {}

}  // namespace host
