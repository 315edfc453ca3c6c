#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/peer_owner.h"
#include "platform/posix/proc_net_tcp.h"
#include "platform/tcp_endpoint.h"

namespace host::platform {

namespace {

// The owner of the socket whose own end is `self` and whose other end is `other`, from one table.
std::optional<unsigned long> socketOwner(const char* table, const tcpEndpoint& self,
                                         const tcpEndpoint& other) {
  std::ifstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    auto row = posix::parseProcTcpLine(line);
    if (row && row->local == self && row->remote == other) return row->uid;
  }
  return std::nullopt;
}

}  // namespace

bool loopbackPeerIsOurs(const std::string& peer, const std::string& local) {
  auto client = parseEndpoint(peer);
  auto server = parseEndpoint(local);
  if (!client || !server) return false;
  // The client's socket: its own end is the peer address, its other end ours. An IPv4 client may sit in
  // either table (a dual-stack listener sees it mapped).
  auto uid = socketOwner("/proc/net/tcp", *client, *server);
  if (!uid) uid = socketOwner("/proc/net/tcp6", *client, *server);
  return uid && *uid == static_cast<unsigned long>(::geteuid());
}

}  // namespace host::platform
