#pragma once

#include <memory>
#include <string>

namespace host {

namespace net {
class ClientConnection;
}

// Connections that a phone token opened through the quick tunnel end soon after the token stops being
// admitted: when the relay's lists change, or when the phone's exp passes (checked every
// relayTimes().revokeCheck).

// Remembers that conn carries requests admitted by token k, until conn ends.
void watchTokenConnection(const std::string& k, std::shared_ptr<net::ClientConnection> conn);

// The token lists changed: check the watched connections now.
void tokensChanged();

}  // namespace host
