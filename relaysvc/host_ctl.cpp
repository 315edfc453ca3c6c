// The host's control socket: "tokens" out, the host's requests in.
#include <regex>

#include "base/json.h"
#include "base/log.h"
#include "body.h"
#include "ctl_request.h"
#include "service.h"
#include "texts.h"

namespace relay {

namespace {

constexpr size_t kCtlReadLimit = 65536;
constexpr std::int64_t kPairCodeTtl = 600 * 1000;

}  // namespace

std::optional<std::string> Service::tokensMessage(const std::string& hostId) {
  const std::int64_t now = clock_.now();
  auto all = store_.phones(hostId);
  auto rec = store_.findHost(hostId);
  // Never a list short of what is stored: the host would take it for the phones it has.
  if (!all.ok() || !rec.ok()) return std::nullopt;
  host::Json list = host::Json::array(), phones = host::Json::array();
  for (const auto& p : all.value) {
    if (p.exp <= 0 || p.exp >= now) list.push_back(p.token);
    phones.push_back({{"k", p.token}, {"name", p.name}, {"added", p.added}, {"role", p.role}, {"exp", p.exp}});
  }
  host::Json msg = {{"t", "tokens"}, {"list", list}, {"phones", phones}, {"owner", rec ? rec->owner : ""}};
  return host::jsonWrite(msg);
}

void Service::phonesChanged(const std::string& hostId, const std::vector<std::string>& removed) {
  sendTokens(hostId);
  cutEverywhere(removed);
}

bool Service::sendTokens(const std::string& hostId) {
  if (hub_.online(hostId) || !cluster_) {
    std::lock_guard lock(tokensMu_);
    auto msg = tokensMessage(hostId);
    if (msg) hub_.send(hostId, *msg);
    return msg.has_value();
  }
  // The holder reads the database itself and sends in its own order, so its last "tokens" is the newest.
  if (auto held = cluster_->holder(hostId); held && held->nodeId != cluster_->self().nodeId)
    cluster_->call({held->nodeId, held->url}, "/node/tokens", {hostId, "", {}});
  return true;
}

void Service::hostCtl(Call& c) {
  auto hostRec = store_.checkHost(c.r.query("hostId"), c.r.query("secret"));
  if (!hostRec.ok()) return replyFailure(c.w, 503, text::unavailable);
  if (!hostRec) return host::net::replyText(c.w, 401, "401 Unauthorized");
  c.hostId = hostRec->hostId;
  host::net::AcceptOptions opts;
  opts.originPatterns = {"*"};
  opts.readLimit = kCtlReadLimit;
  auto accepted = host::net::acceptWebSocket(c.w, c.r, opts);
  if (!accepted.ok()) return;
  std::shared_ptr<WebSocket> ws(std::move(accepted.value));
  ws->keepAlive(settings_.wsIdle);
  hub_.attach(c.hostId, ws);
  // Unclaimed, the other nodes would take the host for offline; without its "tokens" it cannot admit its
  // phones: either way it had better come again.
  host::Result<std::optional<NodeRef>> claimed;
  if (cluster_) claimed = cluster_->claim(c.hostId);
  const std::optional<NodeRef> formerHolder = claimed.ok() ? claimed.value : std::nullopt;
  if (!claimed.ok() || !sendTokens(c.hostId)) {
    if (hub_.detach(c.hostId, ws.get()) && cluster_) cluster_->release(c.hostId);
    ws->closeNow();
    return;
  }
  // The host left that node without a word, or that node has not noticed yet: its socket goes, so that it
  // sends nothing more on a dead link. Not reached: its claim was ours already, and its socket dies with it.
  if (formerHolder) cluster_->call(*formerHolder, "/node/drop", {c.hostId, "", {}});
  while (true) {
    auto m = ws->read();
    if (!m.ok()) break;
    ctlMessage(c.hostId, m.value.data);
  }
  if (hub_.detach(c.hostId, ws.get()) && cluster_) cluster_->release(c.hostId);
  ws->closeNow();
}

void Service::ctlMessage(const std::string& hostId, const std::string& text) {
  const CtlRequest req = parseCtlRequest(text);
  switch (req.kind) {
    case CtlRequest::Kind::ignored: return;
    case CtlRequest::Kind::url: {
      const std::string url = std::regex_match(req.url, quickUrlPattern_) ? req.url : "";
      hub_.setQuickUrl(hostId, url);
      if (cluster_) cluster_->setQuickUrl(hostId, url);
      return;
    }
    case CtlRequest::Kind::paircode: {
      const std::int64_t now = clock_.now();
      if (!pairCodes_.take(hostId, now)) return;
      auto code = store_.newPairCode({"", hostId, req.role, static_cast<int>(req.hours), req.transfer}, now,
                                     kPairCodeTtl);
      if (!code.ok()) {
        logStoreFailure("配對碼失敗", code.err);
        return;
      }
      hub_.send(hostId, host::jsonWrite({{"t", "paircode"}, {"code", code.value}, {"ttl", kPairCodeTtl / 1000}}));
      return;
    }
    case CtlRequest::Kind::unpair:
    case CtlRequest::Kind::unpairall: {
      auto removed = store_.removePhones(hostId, req.kind == CtlRequest::Kind::unpair ? req.k : "");
      if (removed.ok() && !removed.value.empty()) phonesChanged(hostId, removed.value);
      return;
    }
    case CtlRequest::Kind::unbindowner: {
      auto removed = store_.unbindOwner(hostId);
      if (removed.ok()) phonesChanged(hostId, removed.value);
      return;
    }
  }
}

}  // namespace relay
