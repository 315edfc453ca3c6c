// The host's control socket: "tokens" out, the host's requests in.
#include <regex>

#include "base/json.h"
#include "base/log.h"
#include "service.h"

namespace relay {

namespace {

constexpr size_t kCtlReadLimit = 65536;
constexpr std::int64_t kPairCodeTtl = 600 * 1000;
constexpr int kMaxHours = 8760;

bool knownRole(const std::string& role) { return role == "owner" || role == "control" || role == "view"; }

}  // namespace

std::string Service::tokensMessage(const std::string& hostId) {
  const std::int64_t now = clock_.now();
  host::Json list = host::Json::array(), phones = host::Json::array();
  for (const auto& p : store_.phones(hostId)) {
    if (p.exp <= 0 || p.exp >= now) list.push_back(p.token);
    phones.push_back({{"k", p.token}, {"name", p.name}, {"added", p.added}, {"role", p.role}, {"exp", p.exp}});
  }
  auto rec = store_.findHost(hostId);
  host::Json msg = {{"t", "tokens"}, {"list", list}, {"phones", phones}, {"owner", rec ? rec->owner : ""}};
  return host::jsonWrite(msg);
}

void Service::phonesChanged(const std::string& hostId, const std::vector<std::string>& removed) {
  sendTokens(hostId);
  links_.cut(removed);
}

void Service::sendTokens(const std::string& hostId) {
  std::lock_guard lock(tokensMu_);
  hub_.send(hostId, tokensMessage(hostId));
}

void Service::hostCtl(Call& c) {
  auto hostRec = store_.checkHost(c.r.query("hostId"), c.r.query("secret"));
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
  sendTokens(c.hostId);
  while (true) {
    auto m = ws->read();
    if (!m.ok()) break;
    ctlMessage(c.hostId, m.value.data);
  }
  hub_.detach(c.hostId, ws.get());
  ws->closeNow();
}

void Service::ctlMessage(const std::string& hostId, const std::string& text) {
  auto doc = host::jsonRead(text);
  if (!doc.ok() || !doc.value.is_object()) return;
  const host::Json& msg = doc.value;
  std::string type;
  host::jsonField(msg, "t", type);
  if (type == "url") {
    std::string url;
    host::jsonField(msg, "url", url);
    hub_.setQuickUrl(hostId, std::regex_match(url, quickUrlPattern_) ? url : "");
  } else if (type == "paircode") {
    std::string role;
    std::int64_t hours = -1;
    bool transfer = false;
    host::jsonField(msg, "role", role);
    const host::Json* h = host::jsonMember(msg, "hours");
    if (h && h->is_number_integer()) hours = h->get<std::int64_t>();
    host::jsonField(msg, "transfer", transfer);
    if (!knownRole(role) || (role == "owner" && !transfer) || hours < 0 || hours > kMaxHours) return;
    const std::int64_t now = clock_.now();
    if (!pairCodes_.take(hostId, now)) return;
    auto code = store_.newPairCode({"", hostId, role, static_cast<int>(hours), transfer}, now, kPairCodeTtl);
    if (!code.ok()) {
      host::logf("配對碼失敗：{}", code.err.text());
      return;
    }
    hub_.send(hostId, host::jsonWrite({{"t", "paircode"}, {"code", code.value}, {"ttl", kPairCodeTtl / 1000}}));
  } else if (type == "unpair" || type == "unpairall") {
    std::string k;
    host::jsonField(msg, "k", k);
    if (type == "unpair" && k.empty()) return;
    auto removed = store_.removePhones(hostId, type == "unpair" ? k : "");
    if (removed.ok() && !removed.value.empty()) phonesChanged(hostId, removed.value);
  } else if (type == "unbindowner") {
    auto removed = store_.unbindOwner(hostId);
    if (removed.ok()) phonesChanged(hostId, removed.value);
  }
}

}  // namespace relay
