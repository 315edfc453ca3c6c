/*
 * Decides whether a request without tunnel marks may pass, by three tests that must all hold: the
 * host it names, the page it came from, and the program at the other end. The peer test comes
 * last, so a request refused by its headers costs no owner look-up.
 */
#include "relay/local_guard.h"

#include <any>
#include <optional>

#include "base/strings.h"
#include "net/http.h"
#include "net/websocket.h"
#include "platform/peer_owner.h"
#include "platform/tcp_endpoint.h"
#include "relay/host_header.h"

namespace host {

namespace {

// The peer is a program of our own user on this PC; found once per connection.
bool peerIsOurs(net::Request& r) {
  auto& slot = r.connection()->slot;
  // The pointer form gives null while the slot holds no bool, meaning not looked up yet. A stored
  // false is a result too and is returned as such.
  if (const bool* known = std::any_cast<bool>(&slot)) return *known;
  auto peer = platform::parseEndpoint(r.remoteAddr());
  bool ours = peer && peer->isLoopback() && platform::loopbackPeerIsOurs(r.remoteAddr(), r.localAddr());
  slot = ours;
  return ours;
}

}  // namespace

bool sameSiteRequest(const net::Request& r) {
  auto origin = r.header("Origin");
  if (!origin) origin = r.header("Referer");
  if (origin) return net::originAllowed(origin, r.header("Host").value_or(""), net::wsOrigins());
  auto site = r.header("Sec-Fetch-Site");
  return !(site && equalFold(trimSpace(*site), "cross-site"));
}

bool localRequestAllowed(net::Request& r, const std::string& listenHost) {
  return localHostHeader(r.header("Host").value_or(""), listenHost) && sameSiteRequest(r) && peerIsOurs(r);
}

}  // namespace host
