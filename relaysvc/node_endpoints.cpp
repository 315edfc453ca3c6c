// Calls from the other relay nodes: messages for the hosts whose control sockets are here, cuts, and the
// tunnels of phone requests waiting here whose hosts dialled another node.
#include "service.h"

namespace relay {

namespace {

constexpr size_t kNodeTunnelReadLimit = 16 * 1024 * 1024;

// The body whole, up to the notice's limit; nothing when longer or unreadable.
std::optional<std::string> readSmallBody(Request& r) {
  std::string body;
  char piece[16384];
  while (true) {
    auto n = r.readBody(piece, sizeof piece);
    if (!n.ok()) return std::nullopt;
    if (n.value == 0) return body;
    if (body.size() + n.value > kNodeNoticeBytes) return std::nullopt;
    body.append(piece, n.value);
  }
}

}  // namespace

void Service::nodeCall(Call& c) {
  // A relay on its own has no node endpoints at all.
  if (!cluster_) return host::net::replyText(c.w, 404, "404 page not found");
  if (!cluster_->authorized(c.r)) return host::net::replyText(c.w, 401, "401 Unauthorized");
  if (c.r.method() != "POST") return host::net::replyText(c.w, 405, "405 method not allowed");
  auto body = readSmallBody(c.r);
  auto notice = body ? parseNodeNotice(*body) : std::nullopt;
  if (!notice) return host::net::replyText(c.w, 400, "400 bad request");
  c.hostId = notice->hostId;
  const std::string& p = c.path;
  if (p == "/node/cut") {
    links_.cut(notice->tokens);
    return host::net::replyJson(c.w, R"({"ok":true})");
  }
  // The rest concern a host: 404 tells the caller its control socket is not here.
  if (notice->hostId.empty()) return host::net::replyText(c.w, 400, "400 bad request");
  if (p == "/node/drop") {
    hub_.drop(notice->hostId);
    return host::net::replyJson(c.w, R"({"ok":true})");
  }
  if (p != "/node/ctl" && p != "/node/tokens") return host::net::replyText(c.w, 404, "404 page not found");
  if (!hub_.online(notice->hostId)) return host::net::replyText(c.w, 404, "404 page not found");
  if (p == "/node/tokens") {
    sendTokens(notice->hostId);
    return host::net::replyJson(c.w, R"({"ok":true})");
  }
  if (hub_.send(notice->hostId, notice->msg)) return host::net::replyText(c.w, 502, "502 bad gateway");
  host::net::replyJson(c.w, R"({"ok":true})");
}

void Service::nodeTunnel(Call& c) {
  if (!cluster_) return host::net::replyText(c.w, 404, "404 page not found");
  if (!cluster_->authorized(c.r)) return host::net::replyText(c.w, 401, "401 Unauthorized");
  // The node that dialled has checked the host's id and secret.
  c.hostId = c.r.query("hostId");
  auto tunnel = hub_.claimTunnel(c.hostId, c.r.query("sid"));
  if (!tunnel) return host::net::replyText(c.w, 404, "404 page not found");
  host::net::AcceptOptions opts;
  opts.originPatterns = {"*"};
  opts.readLimit = kNodeTunnelReadLimit;
  auto ws = host::net::acceptWebSocket(c.w, c.r, opts);
  if (ws.ok()) ws.value->keepAlive(settings_.wsIdle);
  // The waiting phone request takes it as if it were the host's own tunnel.
  tunnel->fulfil(ws.ok() ? std::shared_ptr<WebSocket>(std::move(ws.value)) : nullptr);
}

}  // namespace relay
