// Which relay node holds which host, kept in the shared database under leases.
#include "store.h"

namespace relay {

// Node and claims get the same lease in one transaction, so they run out together. The update
// takes in every claim under this node id, even a lapsed one, so a restarted node has to call
// forgetClaims before its first renewal, or hosts held by its earlier run would appear connected
// again.
Error Store::renewNode(const NodeRef& node, std::int64_t leaseUntil) {
  return db_->transaction([&]() -> Error {
    auto r = db_->run(
        "INSERT INTO nodes(node_id, url, lease_until) VALUES(?, ?, ?)"
        " ON CONFLICT(node_id) DO UPDATE SET url = excluded.url, lease_until = excluded.lease_until",
        {node.nodeId, node.url, leaseUntil});
    if (!r.ok()) return r.err;
    return db_->run("UPDATE host_nodes SET lease_until = ? WHERE node_id = ?", {leaseUntil, node.nodeId}).err;
  });
}

Error Store::forgetClaims(const std::string& nodeId) {
  return db_->run("DELETE FROM host_nodes WHERE node_id = ?", {nodeId}).err;
}

Result<std::optional<NodeRef>> Store::claimHost(const std::string& hostId, const std::string& nodeId,
                                                std::int64_t leaseUntil, std::int64_t now) {
  std::optional<NodeRef> before;
  Error err = db_->transaction([&]() -> Error {
    // Two nodes claiming at once: the second reads the first's claim as the one it replaces.
    if (Error locked = lockHost(hostId)) return locked;
    // Read before the upsert below overwrites the row. The former holder is reported only while
    // both its claim and its node are live: with both leases at 5000, it is given at now 5000 but
    // not at 5001. The new claim is written either way. A host coming back to the same node
    // reports nothing.
    auto rows = db_->query(
        "SELECT n.node_id, n.url FROM host_nodes h JOIN nodes n ON n.node_id = h.node_id"
        " WHERE h.host_id = ? AND h.lease_until >= ? AND n.lease_until >= ? AND h.node_id <> ?",
        {hostId, now, now, nodeId});
    if (!rows.ok()) return rows.err;
    if (!rows.value.empty()) before = NodeRef{sqlText(rows.value[0][0]), sqlText(rows.value[0][1])};
    // A new control socket starts without a quick tunnel URL until the host sends one.
    return db_->run(
        "INSERT INTO host_nodes(host_id, node_id, quick_url, lease_until) VALUES(?, ?, '', ?)"
        " ON CONFLICT(host_id) DO UPDATE SET node_id = excluded.node_id, quick_url = '',"
        " lease_until = excluded.lease_until",
        {hostId, nodeId, leaseUntil}).err;
  });
  if (err) return host::fail<std::optional<NodeRef>>(err);
  return {std::move(before), {}};
}

// A host has one claim row, so the node id decides whether it is still this node's. If A held the
// host and B has claimed it since, A's late release matches no row and does nothing.
Error Store::releaseHost(const std::string& hostId, const std::string& nodeId) {
  return db_->run("DELETE FROM host_nodes WHERE host_id = ? AND node_id = ?", {hostId, nodeId}).err;
}

// Changes an existing claim only, so claimHost must come first. A URL arriving after another node
// took the host is dropped without an error.
Error Store::setClaimQuickUrl(const std::string& hostId, const std::string& nodeId, const std::string& url) {
  return db_->run("UPDATE host_nodes SET quick_url = ? WHERE host_id = ? AND node_id = ?", {url, hostId, nodeId}).err;
}

std::optional<HostClaim> Store::hostClaim(const std::string& hostId, std::int64_t now) {
  // Both leases are checked because claimHost sets the claim's own: a claim until 9000 on a node
  // live until 7000 is already gone at 8000.
  auto rows = db_->query(
      "SELECT h.node_id, n.url, h.quick_url FROM host_nodes h JOIN nodes n ON n.node_id = h.node_id"
      " WHERE h.host_id = ? AND h.lease_until >= ? AND n.lease_until >= ?",
      {hostId, now, now});
  // A database error looks the same as no claim here, so callers can't tell the two apart.
  if (!rows.ok() || rows.value.empty()) return std::nullopt;
  const auto& row = rows.value[0];
  return HostClaim{sqlText(row[0]), sqlText(row[1]), sqlText(row[2])};
}

std::vector<NodeRef> Store::liveNodes(std::int64_t now) {
  std::vector<NodeRef> out;
  auto rows = db_->query("SELECT node_id, url FROM nodes WHERE lease_until >= ? ORDER BY node_id", {now});
  // On failure the list is empty, just as when no node is live.
  if (!rows.ok()) return out;
  for (const auto& row : rows.value) out.push_back({sqlText(row[0]), sqlText(row[1])});
  return out;
}

// Like hostClaim, gives nothing both for a failed query and for a node that is unknown or past its
// lease.
std::optional<NodeRef> Store::liveNode(const std::string& nodeId, std::int64_t now) {
  auto rows = db_->query("SELECT node_id, url FROM nodes WHERE node_id = ? AND lease_until >= ?", {nodeId, now});
  if (!rows.ok() || rows.value.empty()) return std::nullopt;
  return NodeRef{sqlText(rows.value[0][0]), sqlText(rows.value[0][1])};
}

}  // namespace relay
