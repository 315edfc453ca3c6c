#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/local_addresses.h"

namespace host::platform {

std::vector<interfaceAddress> interfaceAddresses() {
  std::vector<interfaceAddress> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr) continue;
    interfaceAddress a;
    if (it->ifa_addr->sa_family == AF_INET) {
      std::memcpy(a.ip.data(), &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr, 4);
    } else if (it->ifa_addr->sa_family == AF_INET6) {
      a.v6 = true;
      std::memcpy(a.ip.data(), &reinterpret_cast<const sockaddr_in6*>(it->ifa_addr)->sin6_addr, 16);
    } else {
      continue;
    }
    a.up = (it->ifa_flags & IFF_UP) && (it->ifa_flags & IFF_RUNNING);
    a.loopback = it->ifa_flags & IFF_LOOPBACK;
    out.push_back(a);
  }
  freeifaddrs(list);
  return out;
}

}  // namespace host::platform
