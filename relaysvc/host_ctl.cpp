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
  links_.cut(removed);
}

bool Service::sendTokens(const std::string& hostId) {
  std::lock_guard lock(tokensMu_);
  auto msg = tokensMessage(hostId);
  if (msg) hub_.send(hostId, *msg);
  return msg.has_value();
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
  // A host without its "tokens" cannot admit its phones: it had better come again.
  if (!sendTokens(c.hostId)) {
    hub_.detach(c.hostId, ws.get());
    ws->closeNow();
    return;
  }
  while (true) {
    auto m = ws->read();
    if (!m.ok()) break;
    ctlMessage(c.hostId, m.value.data);
  }
  hub_.detach(c.hostId, ws.get());
  ws->closeNow();
}

void Service::ctlMessage(const std::string& hostId, const std::string& text) {
  const CtlRequest req = parseCtlRequest(text);
  switch (req.kind) {
    case CtlRequest::Kind::ignored: return;
    case CtlRequest::Kind::url:
      hub_.setQuickUrl(hostId, std::regex_match(req.url, quickUrlPattern_) ? req.url : "");
      return;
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
