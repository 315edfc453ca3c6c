#pragma once

#include "platform/tcp_endpoint.h"

namespace host::platform {

// What the kernel says of one TCP socket's owner, asked through sock_diag (netlink): one request for the
// exact socket, in constant time however many sockets the machine has.
struct diagOwner {
  enum Kind { found, absent, refused } kind = refused;
  unsigned long uid = 0;  // when found
};

// The owner of the socket whose own end is self and whose other end is other. refused when netlink or its
// inet_diag answers cannot be had here (no permission, no such module): the caller then reads the tables.
diagOwner diagSocketOwner(const tcpEndpoint& self, const tcpEndpoint& other);

}  // namespace host::platform
