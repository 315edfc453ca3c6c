#include "service.h"

#include <algorithm>
#include <map>

#include "base/log.h"
#include "base/strings.h"
#include "client_key.h"
#include "net/reply_abort.h"
#include "net/url.h"
#include "body.h"
#include "phone_checks.h"
#include "texts.h"

namespace relay {

namespace {

// Remembers the status a handler answered with, for the log line.
// A refusal of a request with a body closes the connection, so that no one waits for the rest of the body.
class StatusRecorder final : public Response, public host::net::AbortableResponse {
 public:
  StatusRecorder(Response& inner, bool hasBody) : inner_(inner), hasBody_(hasBody) {}
  void setHeader(std::string_view name, std::string_view value) override { inner_.setHeader(name, value); }
  void writeHeader(int status) override {
    if (!status_) {
      status_ = status;
      if (hasBody_ && status >= 400) inner_.setHeader("Connection", "close");
    }
    inner_.writeHeader(status);
  }
  host::Error write(std::string_view data) override {
    if (!status_) writeHeader(200);
    return inner_.write(data);
  }
  host::Error flush() override { return inner_.flush(); }
  bool headerWritten() const override { return inner_.headerWritten(); }
  void abort() override { host::net::abortReply(inner_); }
  int status() const { return status_; }

 private:
  Response& inner_;
  const bool hasBody_;
  int status_ = 0;
};

std::string clientAddress(const Request& r, bool trustProxy) {
  if (trustProxy) {
    if (auto fwd = r.header("X-Forwarded-For")) {
      // The last hop is the one our own proxy added; earlier ones are the client's to invent.
      auto hops = host::split(*fwd, ',');
      auto last = std::string(host::trimSpace(hops.back()));
      if (!last.empty()) return last;
    }
  }
  std::string addr = r.remoteAddr(), ip, port;
  if (host::net::splitHostPort(addr, ip, port)) return ip;
  return addr;
}

}  // namespace

Service::Service(Store& store, Clock& clock, Settings settings)
    : store_(store),
      clock_(clock),
      settings_(std::move(settings)),
      quickUrlPattern_("https://[a-z0-9-]+\\." +
                       std::regex_replace(settings_.quickTunnelDomain, std::regex("\\."), "\\.")),
      cluster_(settings_.node ? std::make_unique<Cluster>(store_, *settings_.node) : nullptr),
      slots_(settings_.maxPerClient),
      expiryWatch_([this] { watchExpiry(); }) {}

Service::~Service() {
  {
    std::lock_guard lock(expiryMu_);
    stopping_ = true;
  }
  expiryCv_.notify_all();
  expiryWatch_.join();
}

void Service::watchExpiry() {
  std::int64_t swept = clock_.now();
  std::unique_lock lock(expiryMu_);
  while (!stopping_) {
    // Until the next expiry, but at least once a second: the test clock may jump ahead.
    std::int64_t wait = 1000;
    if (auto next = store_.nextExpiry(swept)) wait = std::clamp<std::int64_t>(*next - clock_.now() + 1, 1, 1000);
    expiryCv_.wait_for(lock, std::chrono::milliseconds(wait));
    if (stopping_) break;
    const std::int64_t now = clock_.now();
    auto ended = store_.expiring(swept, now);
    // Looked for again once the database answers: none is missed.
    if (!ended.ok()) continue;
    std::map<std::string, std::vector<std::string>> byHost;
    for (auto& [hostId, token] : ended.value) byHost[hostId].push_back(token);
    swept = now;
    lock.unlock();
    // Every node sweeps the same database: each tells its own hosts and cuts its own requests.
    for (const auto& [hostId, tokens] : byHost) {
      if (hub_.online(hostId)) sendTokens(hostId);
      links_.cut(tokens);
    }
    lock.lock();
  }
}

void Service::serve(Response& w, Request& r) {
  StatusRecorder rec(w, r.contentLength().value_or(0) > 0 || r.header("Transfer-Encoding").has_value());
  // The host joins paths to a base URL that keeps its trailing "/", so "//host/ctl" must reach "/host/ctl".
  std::string path = r.path();
  size_t slashes = path.find_first_not_of('/');
  if (slashes == std::string::npos) slashes = path.size();
  if (slashes > 1) path.erase(0, slashes - 1);
  Call c{rec, r, path, clientKey(clientAddress(r, settings_.trustProxy)), {}};
  // A host's tunnels are counted by the phone requests they answer (PhoneLinks), not by the host's address;
  // the other nodes' calls, which all come from a few addresses, by nothing.
  if (path != "/host/tunnel" && path.rfind("/node/", 0) != 0) {
    if (!slots_.take(c.client)) {
      replyFailure(rec, 503, text::tooManyConnections);
    } else {
      c.slot = std::shared_ptr<void>(nullptr, [this, client = c.client](void*) { slots_.give(client); });
      route(c);
    }
  } else {
    route(c);
  }
  // No query, body or header is logged: they carry secrets, tokens, sessions, passwords and codes. The path
  // is the client's, decoded: its control characters are written out so that it cannot start a line of its own.
  int status = rec.status() ? rec.status() : (rec.headerWritten() ? 200 : 101);
  host::logf("{} {} {} {}", host::escapeControls(r.method()), host::escapeControls(c.path), status,
             c.hostId.empty() ? "-" : host::escapeControls(c.hostId));
}

void Service::logStoreFailure(std::string_view what, const Error& err) {
  if (!store_.db().outage()) host::logf("{}：{}", what, err.text());
}

void Service::storeFailed(Call& c, std::string_view what, const Error& err) {
  logStoreFailure(what, err);
  replyFailure(c.w, 503, text::unavailable);
}

void Service::route(Call& c) {
  const std::string& p = c.path;
  if (p == "/api/host/register") return hostRegister(c);
  if (p == "/host/ctl") return hostCtl(c);
  if (p == "/host/tunnel") return hostTunnel(c);
  if (p == "/api/adderr") return addErr(c);
  if (p == "/version.json") return versionJson(c);
  // For the proxy in front: the node serves. Not the database's health, which all nodes share: an outage
  // would take every node out at once, where each still answers its own 503s and serves the web client.
  if (p == "/healthz") return host::net::replyText(c.w, 200, "ok\n");
  if (p == "/api/phone/pair") return phonePair(c);
  if (p == "/api/phone/host") return phoneHost(c);
  if (p == "/api/account/login") return accountLogin(c);
  if (p == "/api/account/bind") return accountBind(c);
  if (p == "/api/account/hosts") return accountHosts(c);
  if (p == "/api/account/phone") return accountPhone(c);
  if (p == "/node/tunnel") return nodeTunnel(c);
  if (p.rfind("/node/", 0) == 0) return nodeCall(c);
  std::string hostId, rest;
  if (splitPhonePath(p, hostId, rest)) return phoneRequest(c, hostId, rest);
  if (webClient(c)) return;
  host::net::replyText(c.w, 404, "404 page not found");
}

}  // namespace relay
