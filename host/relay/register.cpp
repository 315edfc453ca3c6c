#include "relay/register.h"

#include "base/json.h"
#include "base/log.h"
#include "core/options.h"
#include "net/http_client.h"
#include "platform/system.h"
#include "relay/relay_conf.h"
#include "relay/registration_reply.h"
#include "relay/relay_file.h"
#include "relay/relay_settings.h"
#include "relay/relay_times.h"

namespace host {

namespace {

// A registration reply is three short members; anything longer is not one.
constexpr std::uint64_t maxReplyBody = 64 << 10;

// The relay's identity for comparisons.
std::string relayIdentity(std::string url) {
  if (!url.empty() && url.back() == '/') url.pop_back();
  // An empty build setting must not make every empty -relay the vendor's relay.
  for (const std::string& known : {defaultRelay(), formerRelay()})
    if (!known.empty() && url == known) return "\x01vendor relay";
  return url;
}

}  // namespace

bool sameRelay(const std::string& a, const std::string& b) { return relayIdentity(a) == relayIdentity(b); }

Result<relayConf> relayEnsureRegistered() {
  const std::string path = relayConfPath();
  const std::string relay = options().relay;
  relayConf stored = readRelayFile(path);
  if (!stored.HostID.empty() && sameRelay(stored.Relay, relay)) return {stored, {}};

  std::string name = options().name;
  if (name.empty()) name = platform::hostName().value;
  net::HttpCall call;
  call.method = "POST";
  call.url = relay + "/api/host/register";
  call.headers["Content-Type"] = "application/json";
  call.body = jsonWrite(Json{{"name", name}});
  call.timeout = relayTimes().dialLimit;
  call.maxBody = maxReplyBody;
  auto reply = net::httpDo(call);
  if (!reply.ok()) return {stored, reply.err};

  // The status is not looked at: what counts is the body's "ok".
  auto registered = parseRegistration(reply.value.body);
  if (!registered) return {stored, Error("unexpected EOF")};
  registered->Relay = relay;
  // A failed write is not reported: this registration serves this run, and the next start registers anew.
  writeRelayFile(path, *registered);
  logf("已向中繼註冊：hostId={}", registered->HostID);
  return {*registered, {}};
}

}  // namespace host
