#include "relay/relay_ctl.h"

#include <algorithm>
#include <memory>

#include "base/log.h"
#include "base/signal.h"
#include "base/task.h"
#include "net/url.h"
#include "net/websocket.h"
#include "relay/control_message.h"
#include "relay/phones.h"
#include "relay/relay_times.h"

namespace host {

namespace {

constexpr size_t maxControlMessage = 1048576;
// A pair code lives for minutes; anything past ten years is treated as ten years, so the expiry time cannot
// overflow.
constexpr std::int64_t maxCodeTtl = 10ll * 366 * 24 * 3600;

// An error text with the URL's query (host id and secret) taken out wherever it shows.
std::string withoutSecrets(std::string text, const std::string& url) {
  auto q = url.find('?');
  if (q == std::string::npos) return text;
  const std::string query = url.substr(q);
  for (auto at = text.find(query); at != std::string::npos; at = text.find(query, at)) text.erase(at, query.size());
  return text;
}

void handle(const controlMessage& m, const relayConf& conf, const tunnelRunner& runTunnel) {
  if (m.t == "tokens") {
    setTokens(m.list);
    setPhones(m.phones);
    if (m.owner) setRelayOwner(*m.owner);
  } else if (m.t == "paircode") {
    setPairCode(m.code, std::chrono::seconds(std::clamp<std::int64_t>(m.ttl, -maxCodeTtl, maxCodeTtl)));
    logf("配對碼：{}（{} 秒內有效）", maskedSecret(m.code), m.ttl);
  } else if (m.t == "open") {
    if (m.path.empty() || m.path[0] != '/') return;
    tunnelOpen open{m.sid, m.path, m.http, m.method, m.ctype};
    startTask("relay-tunnel", [conf, open, runTunnel] { runTunnel(conf, open); });
  }
}

// Sends the quick tunnel's URL, then a ping every keep-alive period until a send fails or the session ends.
void keepAlive(const std::shared_ptr<net::WebSocket>& ws, const std::shared_ptr<Signal>& ended) {
  relaySendURL();
  while (!ended->waitFor(relayTimes().keepAlive))
    if (ws->sendText(R"({"t":"ping"})")) return;
}

}  // namespace

std::string maskedSecret(std::string_view secret) {
  // One star per UTF-8 character: continuation bytes add none.
  return std::string(std::count_if(secret.begin(), secret.end(), [](char c) { return (c & 0xC0) != 0x80; }), '*');
}

void relayCtl(const relayConf& conf, const tunnelRunner& runTunnel) {
  // Host id and secret go in as they are: the relay issued them and reads them back the same way.
  const std::string url = net::wsURL(conf.Relay) + "/host/ctl?hostId=" + conf.HostID + "&secret=" + conf.Secret;
  auto dialed = net::dialWebSocket(url, {}, relayTimes().dialLimit);
  if (!dialed.ok()) {
    logf("連不上中繼： {}", withoutSecrets(dialed.err.text(), url));
    return;
  }
  std::shared_ptr<net::WebSocket> ws = std::move(dialed.value);
  ws->setReadLimit(maxControlMessage);
  logLine("已連上中繼");
  relayAttach(ws);
  auto ended = std::make_shared<Signal>();
  startTask("relay-keepalive", [ws, ended] { keepAlive(ws, ended); });

  for (;;) {
    auto got = ws->read();
    if (!got.ok()) break;
    if (auto m = decodeControlMessage(got.value.data)) handle(*m, conf, runTunnel);
  }
  relayDetach();
  ws->closeNow();
  ended->set();
  logLine("中繼斷線");
}

}  // namespace host
