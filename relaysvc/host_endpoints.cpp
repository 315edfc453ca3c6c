// The host's registration, its tunnel sockets and the update manifest.
#include "base/log.h"
#include "body.h"
#include "texts.h"
#include "platform/system.h"
#include "service.h"

namespace relay {

namespace {
constexpr size_t kRegisterBody = 64 * 1024;
constexpr size_t kHostNameBytes = 200;
constexpr size_t kTunnelReadLimit = 16 * 1024 * 1024;
}  // namespace

void Service::hostRegister(Call& c) {
  if (!isPost(c.w, c.r)) return;
  if (!registrations_.take(c.client, clock_.now())) return replyFailure(c.w, 429, text::tooManyTries);
  auto body = readJsonPost(c.w, c.r, kRegisterBody, settings_.bodyTimes);
  if (!body) return;
  std::string name;
  if (!host::jsonField(*body, "name", name) || name.size() > kHostNameBytes)
    return replyFailure(c.w, 400, "電腦名稱不對");
  auto made = store_.addHost(name);
  if (!made.ok()) {
    return storeFailed(c, "註冊失敗", made.err);
  }
  c.hostId = made.value.hostId;
  host::Json reply = {{"ok", true}, {"hostId", made.value.hostId}, {"secret", made.value.secret}};
  host::net::replyJson(c.w, host::jsonWrite(reply));
}

void Service::hostTunnel(Call& c) {
  auto hostRec = store_.checkHost(c.r.query("hostId"), c.r.query("secret"));
  if (!hostRec.ok()) return replyFailure(c.w, 503, text::unavailable);
  if (!hostRec) return host::net::replyText(c.w, 401, "401 Unauthorized");
  c.hostId = hostRec->hostId;
  const std::string sid = c.r.query("sid");
  if (cluster_) {
    const std::string waiting = Cluster::sidNode(sid);
    if (!waiting.empty() && waiting != cluster_->self().nodeId) return forwardTunnel(c, waiting, sid);
  }
  auto tunnel = hub_.claimTunnel(c.hostId, sid);
  if (!tunnel) return host::net::replyText(c.w, 404, "404 page not found");
  host::net::AcceptOptions opts;
  opts.originPatterns = {"*"};
  opts.readLimit = kTunnelReadLimit;
  auto ws = host::net::acceptWebSocket(c.w, c.r, opts);
  if (ws.ok()) ws.value->keepAlive(settings_.wsIdle);
  // The phone's side takes the socket over; a failed upgrade wakes it with nothing.
  tunnel->fulfil(ws.ok() ? std::shared_ptr<WebSocket>(std::move(ws.value)) : nullptr);
}

void Service::forwardTunnel(Call& c, const std::string& nodeId, const std::string& sid) {
  auto node = cluster_->node(nodeId);
  if (!node) return host::net::replyText(c.w, 404, "404 page not found");
  host::net::AcceptOptions opts;
  opts.originPatterns = {"*"};
  opts.readLimit = kTunnelReadLimit;
  auto accepted = host::net::acceptWebSocket(c.w, c.r, opts);
  if (!accepted.ok()) return;
  std::shared_ptr<WebSocket> fromHost(std::move(accepted.value));
  // Dialled beside the host's socket, so that both run on one I/O thread and no thread is made per tunnel. A
  // sid the other node does not await ends the host's socket at once.
  auto onward = cluster_->dialTunnel(*node, c.hostId, sid, *fromHost);
  if (!onward.ok()) {
    host::logf("tunnel to node {}: {}", nodeId, onward.err.text());
    return fromHost->closeNow();
  }
  std::shared_ptr<WebSocket> toNode(std::move(onward.value));
  fromHost->keepAlive(settings_.wsIdle);
  toNode->setReadLimit(kTunnelReadLimit);
  toNode->keepAlive(settings_.wsIdle);
  // One message in flight each way; either end's close ends the other.
  host::net::pumpBothWays(fromHost, toNode, [] {});
}

void Service::versionJson(Call& c) {
  if (settings_.versionFile.empty()) return host::net::replyText(c.w, 404, "404 page not found");
  // Read on each request, so a new manifest is served without a restart.
  auto bytes = host::platform::readFile(settings_.versionFile);
  if (!bytes.ok()) return host::net::replyText(c.w, 404, "404 page not found");
  host::net::replyJson(c.w, bytes.value);
}

}  // namespace relay
