// Phone requests on "/h/<hostId>/<path>": admitted here, then carried through a tunnel the host opens.

#include "base/log.h"
#include "base/strings.h"
#include "bearer.h"
#include "net/reply_abort.h"
#include "body.h"
#include "phone_checks.h"
#include "secrets.h"
#include "service.h"
#include "texts.h"
#include "tunnel_reply.h"

namespace relay {

namespace {

constexpr size_t kPiece = 262144;
constexpr size_t kPhoneReadLimit = 4194304;
constexpr auto kTunnelWait = std::chrono::seconds(15);

// The raw path and query of the target, leading slashes folded as for routing.
void splitTarget(const std::string& target, std::string& path, std::string& query) {
  size_t q = target.find('?');
  path = target.substr(0, q);
  query = q == std::string::npos ? "" : target.substr(q + 1);
  size_t slashes = path.find_first_not_of('/');
  if (slashes != std::string::npos && slashes > 1) path.erase(0, slashes - 1);
}

// Gives the phone the response the host sends: head, pieces, end. A tunnel lost after the head cuts the
// phone's reply off, so a partial body never passes for a whole one.
void relayResponse(Response& w, WebSocket& tunnel) {
  auto first = tunnel.read();
  auto head = first.ok() ? parseTunnelHead(first.value.data, first.value.binary) : std::nullopt;
  if (!head) return replyFailure(w, 502, text::hostNoAnswer);
  if (!head->ctype.empty()) w.setHeader("Content-Type", head->ctype);
  w.writeHeader(head->status);
  while (true) {
    auto m = tunnel.read();
    if (!m.ok()) return host::net::abortReply(w);
    if (isTunnelEnd(m.value.data, m.value.binary)) return;
    if (w.write(m.value.data) || w.flush()) return;
  }
}

}  // namespace

void Service::phoneRequest(Call& c, const std::string& hostId, const std::string& path) {
  // a: a live token of that very host.
  const std::string token = bearer(c.r, true);
  auto found = store_.findPhone(token);
  if (!found.ok()) return replyFailure(c.w, 503, text::unavailable);
  if (!found || found->first != hostId || (found->second.exp > 0 && found->second.exp < clock_.now()))
    return replyFailure(c.w, 401, text::removed);
  c.hostId = hostId;
  // b, c: the PC's own pages, and what the role does not allow.
  if (auto refusal = pathRefusal(path, found->second.role))
    return host::net::reply(c.w, refusal->status, refusal->contentType, refusal->body);
  // d: the host sees the admitted token only.
  std::string rawPath, rawQuery, rawHost, rawRest;
  splitTarget(c.r.target(), rawPath, rawQuery);
  if (!splitPhonePath(rawPath, rawHost, rawRest) || rawHost != hostId)
    return host::net::replyText(c.w, 404, "404 page not found");
  const std::string target = rawRest + "?" + rewriteQuery(rawQuery, token);
  // e: a connected host with room for one more request.
  if (!hostOnline(hostId)) return replyFailure(c.w, 503, text::hostOffline);
  int link = links_.open(hostId, token);
  if (!link) return replyFailure(c.w, 429, text::tooManyRequests);
  // Held by whatever outlives this request's handler (a WebSocket road): the link ends with the last holder.
  std::shared_ptr<void> linkHold(nullptr, [this, link](void*) { links_.close(link); });
  // f: ask the host for a tunnel. The sid names this node, so that whichever node the tunnel reaches knows
  // where the request waits.
  auto random = randomHex(16);
  if (!random.ok()) return replyFailure(c.w, 500, text::internal);
  const std::string sid = cluster_ ? cluster_->sidFor(random.value) : random.value;
  const bool isWebSocket = host::net::isWebSocketUpgrade(c.r);
  host::Json open = {{"t", "open"}, {"sid", sid}, {"path", target}};
  if (!isWebSocket)
    open["http"] = {{"method", c.r.method()}, {"ctype", c.r.header("Content-Type").value_or("")}};
  auto pending = hub_.expectTunnel(hostId, sid);
  std::shared_ptr<WebSocket> tunnel;
  const Sent sent = sendToHost(hostId, host::jsonWrite(open));
  if (sent == Sent::sent) tunnel = pending->wait(kTunnelWait);
  hub_.dropTunnel(sid);
  if (sent == Sent::offline) return replyFailure(c.w, 503, text::hostOffline);
  if (!tunnel) return replyFailure(c.w, 504, text::hostNoAnswer);
  links_.onCut(link, [tunnel] { tunnel->closeNow(); });

  if (!isWebSocket) {
    std::string piece(kPiece, '\0');
    // An upload may take as long as it needs, but never a long while without a byte.
    BodyWatch watch(c.r, settings_.bodyTimes.idle);
    while (true) {
      auto n = c.r.readBody(piece.data(), piece.size());
      if (!n.ok()) return tunnel->closeNow();
      if (n.value == 0) break;
      // A host that takes its time over a piece is not the phone stalling.
      watch.hold();
      if (tunnel->sendBinary(std::string_view(piece.data(), n.value))) return replyFailure(c.w, 502, text::hostNoAnswer);
      watch.progressed();
    }
    if (tunnel->sendText("{\"t\":\"reqend\"}")) return replyFailure(c.w, 502, text::hostNoAnswer);
    relayResponse(c.w, *tunnel);
    tunnel->closeNow();
    return;
  }

  host::net::AcceptOptions opts;
  opts.originPatterns = {"*"};  // admission is by token, not by a cookie a page could borrow
  opts.readLimit = kPhoneReadLimit;
  opts.beside = tunnel.get();  // the phone on its tunnel's I/O thread: forwarding never changes threads
  auto accepted = host::net::acceptWebSocket(c.w, c.r, opts);
  if (!accepted.ok()) return tunnel->closeNow();
  std::shared_ptr<WebSocket> phone(std::move(accepted.value));
  phone->keepAlive(settings_.wsIdle);
  links_.onCut(link, [tunnel, phone] {
    tunnel->closeNow();
    phone->closeNow();
  });
  // Forwarded on the two connections' I/O thread, one message in flight each way; this request's thread is
  // free at once. The link and the client's slot last as long as the road.
  host::net::pumpBothWays(phone, tunnel, [linkHold, slot = c.slot] {});
}

}  // namespace relay
