// A host wherever its control socket is: here, or on the node that holds its claim.
#include "service.h"

namespace relay {

bool Service::hostOnline(const std::string& hostId) {
  if (hub_.online(hostId)) return true;
  if (!cluster_) return false;
  // Our own claim without a socket here is one we are letting go.
  auto held = cluster_->holder(hostId);
  return held && held->nodeId != cluster_->self().nodeId;
}

std::string Service::hostQuickUrl(const std::string& hostId) {
  if (hub_.online(hostId) || !cluster_) return hub_.quickUrl(hostId);
  auto held = cluster_->holder(hostId);
  return held && held->nodeId != cluster_->self().nodeId ? held->quickUrl : std::string();
}

Service::Sent Service::sendToHost(const std::string& hostId, const std::string& text) {
  if (hub_.online(hostId) || !cluster_) return hub_.send(hostId, text) ? Sent::failed : Sent::sent;
  auto held = cluster_->holder(hostId);
  if (!held || held->nodeId == cluster_->self().nodeId) return Sent::offline;
  const int status = cluster_->call({held->nodeId, held->url}, "/node/ctl", {hostId, text, {}});
  // A node that does not answer holds its claim until the lease ends; its host is offline to us meanwhile.
  if (status == 200) return Sent::sent;
  return status == 0 || status == 404 ? Sent::offline : Sent::failed;
}

void Service::cutEverywhere(const std::vector<std::string>& removed) {
  if (removed.empty()) return;
  links_.cut(removed);
  if (!cluster_) return;
  // A phone's requests may be on any node.
  for (const auto& node : cluster_->others()) cluster_->call(node, "/node/cut", {"", "", removed});
}

}  // namespace relay
