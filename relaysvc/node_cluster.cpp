/*
 * Makes this relay one of several nodes sharing a database. A thread of its own renews the node's
 * lease there, while request threads record which hosts this node holds, look up who holds the
 * others, and reach those nodes over HTTP or WebSocket with the shared secret. Store failures
 * while claiming, releasing or renewing are logged, and only a failed claim is also handed back to
 * the caller.
 */
#include "node_cluster.h"

#include "base/log.h"
#include "bearer.h"
#include "net/http_client.h"
#include "net/url.h"
#include "platform/system.h"
#include "secrets.h"

namespace relay {

// Claims of an earlier run stand for sockets this process does not have, so they go before the
// lease is taken. A failed first lease does not stop the start: the renewer tries again after 10
// seconds.
Cluster::Cluster(Store& store, NodeSettings self)
    : store_(store), self_(std::move(self)), secretDigest_(sha256Hex(self_.secret)) {
  if (Error err = store_.forgetClaims(self_.nodeId)) host::logf("node claims not cleared: {}", err.text());
  if (Error err = store_.renewNode({self_.nodeId, self_.url}, wallNow() + kLease.count()))
    host::logf("node lease not taken: {}", err.text());
  renewer_ = std::thread([this] {
    host::platform::nameThisThread("node-lease");
    renewLoop();
  });
}

Cluster::~Cluster() {
  {
    // Under the lock, so the renewer cannot miss the flag between testing it and going to sleep.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  renewer_.join();
}

// Lease ends are compared by other nodes, so this is the system clock and the nodes' clocks must
// roughly agree.
std::int64_t Cluster::wallNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void Cluster::renewLoop() {
  std::unique_lock lock(mu_);
  // Renewing every 10 seconds against a 30 second lease leaves room for a failed renewal before it
  // lapses.
  while (!cv_.wait_for(lock, kRenewEvery, [&] { return stopping_; })) {
    // Not held during the database call, so the destructor can set its flag meanwhile.
    lock.unlock();
    if (Error err = store_.renewNode({self_.nodeId, self_.url}, wallNow() + kLease.count()))
      host::logf("node lease not renewed: {}", err.text());
    lock.lock();
  }
}

bool Cluster::authorized(const host::net::Request& r) const {
  const std::string given = bearer(r, false);
  // Digests of both, so the comparison's time tells nothing of the secret, not even its length.
  return !given.empty() && sameSecret(sha256Hex(given), secretDigest_);
}

host::Result<std::optional<NodeRef>> Cluster::claim(const std::string& hostId) {
  auto before = store_.claimHost(hostId, self_.nodeId, wallNow() + kLease.count(), wallNow());
  if (!before.ok()) host::logf("host claim not stored: {}", before.err.text());
  return before;
}

void Cluster::release(const std::string& hostId) {
  if (Error err = store_.releaseHost(hostId, self_.nodeId)) host::logf("host claim not released: {}", err.text());
}

void Cluster::setQuickUrl(const std::string& hostId, const std::string& url) {
  if (Error err = store_.setClaimQuickUrl(hostId, self_.nodeId, url)) host::logf("quick URL not stored: {}", err.text());
}

std::optional<HostClaim> Cluster::holder(const std::string& hostId) { return store_.hostClaim(hostId, wallNow()); }

std::vector<NodeRef> Cluster::others() {
  std::vector<NodeRef> out;
  for (auto& n : store_.liveNodes(wallNow()))
    if (n.nodeId != self_.nodeId) out.push_back(std::move(n));
  return out;
}

std::optional<NodeRef> Cluster::node(const std::string& nodeId) { return store_.liveNode(nodeId, wallNow()); }

int Cluster::call(const NodeRef& to, const std::string& path, const NodeNotice& notice) {
  host::net::HttpCall c;
  c.method = "POST";
  c.url = to.url + path;
  c.headers = {{"Authorization", "Bearer " + self_.secret}, {"Content-Type", "application/json"}};
  c.body = writeNodeNotice(notice);
  c.timeout = kCallLimit;
  auto reply = host::net::httpDo(c);
  if (!reply.ok()) {
    host::logf("node {} {}: {}", to.nodeId, path, reply.err.text());
    // Zero is no HTTP status; sendToHost takes it, like 404, for an offline host.
    return 0;
  }
  return reply.value.status;
}

host::Result<host::net::WebSocketPtr> Cluster::dialTunnel(const NodeRef& to, const std::string& hostId,
                                                          const std::string& sid,
                                                          const host::net::WebSocket& companion) {
  // The node URL is http://; its WebSocket is the same address.
  const std::string url = "ws://" + to.url.substr(std::string("http://").size()) + "/node/tunnel?hostId=" +
                          host::net::queryEscape(hostId) + "&sid=" + host::net::queryEscape(sid);
  return host::net::dialWebSocketBeside(companion, url, {{"Authorization", "Bearer " + self_.secret}}, kCallLimit);
}

std::string Cluster::sidNode(const std::string& sid) {
  // The first dot ends the node id: "n1.ab" gives "n1". Without a dot the result is empty, and
  // hostTunnel looks for the tunnel on its own node.
  size_t dot = sid.find('.');
  return dot == std::string::npos ? std::string() : sid.substr(0, dot);
}

}  // namespace relay
