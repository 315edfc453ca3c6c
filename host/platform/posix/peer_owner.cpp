#include <unistd.h>

#include "platform/peer_owner.h"
#include "platform/proc_net_tcp.h"
#include "platform/system.h"
#include "platform/tcp_endpoint.h"

namespace host::platform {

bool loopbackPeerIsOurs(const std::string& peer, const std::string& local) {
  auto client = parseEndpoint(peer);
  auto server = parseEndpoint(local);
  if (!client || !server) return false;
  // The client's socket: its own end is the peer address, its other end ours. An IPv4 client may sit in
  // either table (a dual-stack listener sees it mapped).
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    auto text = readFile(table);
    if (!text.ok()) continue;
    if (auto uid = tableSocketOwner(text.value, *client, *server))
      return *uid == static_cast<unsigned long>(::geteuid());
  }
  return false;
}

}  // namespace host::platform
