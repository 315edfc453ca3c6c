#pragma once

#include <string>

namespace relay {

// The key rate limits and connection caps count a client under: an IPv4 address as it is, an IPv6 address by
// its /64 (one subscriber's whole network, which hands its machines any address inside it), an IPv4 address
// mapped into IPv6 as the IPv4 address. Text that is no address stays as it is.
std::string clientKey(const std::string& address);

}  // namespace relay
