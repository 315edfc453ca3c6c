#include "relay/tunnel.h"

#include "base/log.h"
#include "net/url.h"
#include "net/websocket.h"
#include "relay/relay_times.h"

namespace host {

namespace {

constexpr size_t kTunnelReadLimit = 4194304;

}  // namespace

std::string tunnelURL(const relayConf& session, const std::string& sid) {
  // The sid is escaped so that a "&" or "=" in it cannot add or change query members.
  return net::wsURL(session.Relay) + "/host/tunnel?hostId=" + session.HostID + "&secret=" + session.Secret +
         "&sid=" + net::queryEscape(sid);
}

void relayTunnel(const relayConf& session, const tunnelOpen& open) {
  auto dialed = net::dialWebSocket(tunnelURL(session, open.sid), {}, relayTimes().dialLimit);
  if (!dialed.ok()) {
    // The dial's error names the URL without its query, where the secret is.
    logf("開通道失敗： {}", dialed.err.text());
    return;
  }
  std::shared_ptr<net::WebSocket> tunnel = std::move(dialed.value);
  tunnel->setReadLimit(kTunnelReadLimit);
  if (open.isHTTP)
    serveHttpTunnel(*tunnel, open);
  else
    serveWebSocketTunnel(tunnel, open);
  tunnel->closeNow();
}

}  // namespace host
