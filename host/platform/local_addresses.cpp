#include "platform/local_addresses.h"

#include <algorithm>

namespace host::platform {

namespace {

bool linkLocal(const interfaceAddress& a) {
  if (a.v6) return a.ip[0] == 0xfe && (a.ip[1] & 0xc0) == 0x80;
  return a.ip[0] == 169 && a.ip[1] == 254;
}

}  // namespace

std::vector<interfaceAddress> usableAddresses(const std::vector<interfaceAddress>& all, bool withV6) {
  std::vector<interfaceAddress> out, loopback;
  for (const interfaceAddress& a : all) {
    if (!a.up || linkLocal(a) || (a.v6 && !withV6)) continue;
    auto& into = a.loopback ? loopback : out;
    if (std::find(into.begin(), into.end(), a) == into.end()) into.push_back(a);
  }
  if (out.empty()) out = std::move(loopback);
  std::stable_partition(out.begin(), out.end(), [](const interfaceAddress& a) { return !a.v6; });
  return out;
}

std::vector<interfaceAddress> localAddresses(bool withV6) { return usableAddresses(interfaceAddresses(), withV6); }

}  // namespace host::platform
