/*
 * Keeps the control socket and quick URL of each connected host, and passes a tunnel's socket from
 * the request it arrives on to the request waiting for it. One mutex guards the maps, but sockets
 * are written to and closed outside it, so one slow host does not hold up the rest. For a tunnel,
 * expectTunnel comes first; the arriving side then calls claimTunnel and fulfil.
 */
#include "host_hub.h"

namespace relay {

void PendingTunnel::fulfil(std::shared_ptr<WebSocket> ws) {
  {
    std::lock_guard lock(mu_);
    // Set for a null socket too, so a failed upgrade ends the wait before its timeout.
    done_ = true;
    ws_ = std::move(ws);
  }
  cv_.notify_all();
}

std::shared_ptr<WebSocket> PendingTunnel::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // The predicate also catches a fulfil that came before the wait.
  cv_.wait_for(lock, timeout, [&] { return done_; });
  return ws_;
}

void HostHub::attach(const std::string& hostId, std::shared_ptr<WebSocket> ws) {
  std::shared_ptr<WebSocket> old;
  {
    std::lock_guard lock(mu_);
    // Swapped in one step, so a reconnecting host never looks offline in between.
    old = std::exchange(control_[hostId], std::move(ws));
  }
  if (old) old->closeNow();
}

bool HostHub::detach(const std::string& hostId, const WebSocket* ws) {
  std::lock_guard lock(mu_);
  auto it = control_.find(hostId);
  // After a reconnect the older socket's reader still comes here; the newer socket and URL must
  // stay.
  if (it == control_.end() || it->second.get() != ws) return false;
  control_.erase(it);
  quickUrls_.erase(hostId);
  return true;
}

void HostHub::drop(const std::string& hostId) {
  std::shared_ptr<WebSocket> ws;
  {
    std::lock_guard lock(mu_);
    if (auto it = control_.find(hostId); it != control_.end()) ws = it->second;
  }
  // Its reader then detaches it, as when the host leaves.
  if (ws) ws->closeNow();
}

bool HostHub::online(const std::string& hostId) {
  std::lock_guard lock(mu_);
  return control_.count(hostId) > 0;
}

Error HostHub::send(const std::string& hostId, const std::string& text) {
  std::shared_ptr<WebSocket> ws;
  {
    std::lock_guard lock(mu_);
    if (auto it = control_.find(hostId); it != control_.end()) ws = it->second;
  }
  if (!ws) return Error("host not connected");
  // A host that stops reading must not hold up the phones' requests for ever.
  return ws->sendText(text, std::chrono::seconds(10));
}

void HostHub::setQuickUrl(const std::string& hostId, const std::string& url) {
  std::lock_guard lock(mu_);
  quickUrls_[hostId] = url;
}

std::string HostHub::quickUrl(const std::string& hostId) {
  std::lock_guard lock(mu_);
  auto it = quickUrls_.find(hostId);
  return it == quickUrls_.end() ? std::string() : it->second;
}

std::shared_ptr<PendingTunnel> HostHub::expectTunnel(const std::string& hostId, const std::string& sid) {
  auto tunnel = std::make_shared<PendingTunnel>();
  std::lock_guard lock(mu_);
  tunnels_[sid] = {hostId, tunnel};
  return tunnel;
}

std::shared_ptr<PendingTunnel> HostHub::claimTunnel(const std::string& hostId, const std::string& sid) {
  std::lock_guard lock(mu_);
  auto it = tunnels_.find(sid);
  // Another host's sid is left pending for its rightful host.
  if (it == tunnels_.end() || it->second.hostId != hostId) return nullptr;
  auto tunnel = std::move(it->second.tunnel);
  tunnels_.erase(it);
  return tunnel;
}

void HostHub::dropTunnel(const std::string& sid) {
  std::lock_guard lock(mu_);
  tunnels_.erase(sid);
}

}  // namespace relay
