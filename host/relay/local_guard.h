#pragma once

#include <string>

namespace host {

namespace net {
class Request;
}

// Whether an unmarked request may pass: it must name this host (not a name a hostile page had rebound to
// the loopback address), must not come from another site's page, and must come over the loopback from a
// program of the user this host runs as. listenHost is the -listen host. The peer's owner is looked up once
// per connection.
bool localRequestAllowed(net::Request& r, const std::string& listenHost);

// The browser context of the request allows it: its Origin (else its Referer) is absent or one of
// net::wsOrigins(), and with neither, it is not marked "Sec-Fetch-Site: cross-site".
bool sameSiteRequest(const net::Request& r);

}  // namespace host
