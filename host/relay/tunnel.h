#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "relay/tunnel_open.h"

namespace host {

namespace net {
class WebSocket;
}

// The tunnel socket's URL for one request. Its query carries the host's secret: log it only without.
std::string tunnelURL(const relayConf& session, const std::string& sid);

// Why the request cannot be made on the local server: a blank or control character in the method, the
// path or the content type (a content type may hold blanks), or a path that does not begin with "/".
// Such a text would otherwise end up in the request line or a header as it is.
Error localRequestProblem(const tunnelOpen& open);

// True when the request's path (decoded, without the query) is one of the PC's own routes. Tunneled
// requests carry none of the headers the guard tests, so the tunnel refuses these itself.
bool pcOnlyTarget(const std::string& pathAndQuery);

// The two kinds of tunnel, once the tunnel socket is open; the caller closes it afterwards.
void serveHttpTunnel(net::WebSocket& tunnel, const tunnelOpen& open);
void serveWebSocketTunnel(const std::shared_ptr<net::WebSocket>& tunnel, const tunnelOpen& open);

}  // namespace host
