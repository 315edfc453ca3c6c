#include <unistd.h>

#include <atomic>

#include "base/log.h"
#include "platform/peer_owner.h"
#include "platform/posix/sock_diag.h"
#include "platform/proc_net_tcp.h"
#include "platform/system.h"
#include "platform/tcp_endpoint.h"

namespace host::platform {

namespace {

// The tables name every socket of the machine: reading them costs time in proportion to all of them, so
// they serve only where the kernel refuses the one-socket question.
bool tablePeerIsOurs(const tcpEndpoint& client, const tcpEndpoint& server) {
  // An IPv4 client may sit in either table (a dual-stack listener sees it mapped).
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    auto text = readFile(table);
    if (!text.ok()) continue;
    if (auto uid = tableSocketOwner(text.value, client, server))
      return *uid == static_cast<unsigned long>(::geteuid());
  }
  return false;
}

}  // namespace

bool loopbackPeerIsOurs(const std::string& peer, const std::string& local) {
  auto client = parseEndpoint(peer);
  auto server = parseEndpoint(local);
  if (!client || !server) return false;
  // The client's socket: its own end is the peer address, its other end ours.
  diagOwner owner = diagSocketOwner(*client, *server);
  if (owner.kind == diagOwner::found) return owner.uid == static_cast<unsigned long>(::geteuid());
  if (owner.kind == diagOwner::absent) return false;
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) logLine("核心不回答 sock_diag 查詢，改讀 /proc/net/tcp 找連線的使用者（連線多時較慢）");
  return tablePeerIsOurs(*client, *server);
}

}  // namespace host::platform
