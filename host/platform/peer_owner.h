#pragma once

#include <string>

namespace host::platform {

// Whether the client end of one of our loopback TCP connections belongs to the user this program runs as
// (this program itself included). peer is the client's address and local ours, both "ip:port" or
// "[ipv6]:port" as the server reports them. False when the owner cannot be found.
bool loopbackPeerIsOurs(const std::string& peer, const std::string& local);

}  // namespace host::platform
