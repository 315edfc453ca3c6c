#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/http.h"
#include "net/websocket.h"
#include "node_notice.h"
#include "store.h"

namespace relay {

// This relay as one node of several on one database.
struct NodeSettings {
  std::string nodeId;  // letters, digits, "-", "_"
  std::string url;     // where the other nodes reach this one: http://host:port
  std::string secret;  // shared by all nodes; never logged
};

// The other nodes, as this node sees them through the database, and the calls it makes to them. Each node
// renews its lease and its hosts' claims; one that stops renewing is gone, with its claims, once they lapse.
class Cluster {
 public:
  static constexpr std::chrono::milliseconds kLease{30000};
  static constexpr std::chrono::milliseconds kRenewEvery{10000};
  static constexpr std::chrono::milliseconds kCallLimit{3000};

  // Forgets the claims an earlier run of this node left, takes its lease and keeps renewing it.
  Cluster(Store& store, NodeSettings self);
  ~Cluster();
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;

  const NodeSettings& self() const { return self_; }
  // True when the request carries "Authorization: Bearer <node secret>".
  bool authorized(const host::net::Request& r) const;

  // Makes this node the host's holder; gives the live node that held it before, if another.
  host::Result<std::optional<NodeRef>> claim(const std::string& hostId);
  void release(const std::string& hostId);
  void setQuickUrl(const std::string& hostId, const std::string& url);
  // The host's live claim, this node's own included.
  std::optional<HostClaim> holder(const std::string& hostId);
  // The live nodes but this one.
  std::vector<NodeRef> others();
  std::optional<NodeRef> node(const std::string& nodeId);

  // POSTs the notice to the node's path ("/node/ctl"...); gives the status, 0 when the node did not answer in
  // time.
  int call(const NodeRef& to, const std::string& path, const NodeNotice& notice);
  // The waiting node's end of a tunnel its phone request asked for, on companion's I/O thread.
  host::Result<host::net::WebSocketPtr> dialTunnel(const NodeRef& to, const std::string& hostId,
                                                   const std::string& sid, const host::net::WebSocket& companion);

  // A sid this node waits for: "<node id>.<random>".
  std::string sidFor(const std::string& random) const { return self_.nodeId + "." + random; }
  // The node a sid names, or "" for a sid without one.
  static std::string sidNode(const std::string& sid);

 private:
  static std::int64_t wallNow();
  void renewLoop();

  Store& store_;
  const NodeSettings self_;
  const std::string secretDigest_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread renewer_;  // last: started once everything it uses exists
};

}  // namespace relay
