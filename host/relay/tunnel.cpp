/*
 * Serves one relay request over a tunnel socket of its own: dial, hand over by kind, close. Each
 * serving function has to finish with the socket before it returns, because closing follows
 * directly. The URL builder and the request checks are separate functions without state.
 */
#include "relay/tunnel.h"

#include "base/log.h"
#include "net/url.h"
#include "net/websocket.h"
#include "relay/pc_only.h"
#include "relay/relay_times.h"

namespace host {

namespace {

constexpr size_t kTunnelReadLimit = 4194304;

bool hasControl(const std::string& s) {
  // Unsigned, because with a signed char the UTF-8 bytes from 0x80 up would be negative and count
  // as control characters.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

bool hasBlank(const std::string& s) { return s.find(' ') != std::string::npos; }

}  // namespace

std::string tunnelURL(const relayConf& session, const std::string& sid) {
  // The sid is escaped so that a "&" or "=" in it cannot add or change query members.
  return net::wsURL(session.Relay) + "/host/tunnel?hostId=" + session.HostID + "&secret=" + session.Secret +
         "&sid=" + net::queryEscape(sid);
}

Error localRequestProblem(const tunnelOpen& open) {
  if (open.path.empty() || open.path[0] != '/' || hasControl(open.path) || hasBlank(open.path))
    return Error("bad request path");
  if (hasControl(open.method) || hasBlank(open.method)) return Error("bad request method");
  if (hasControl(open.ctype)) return Error("bad content type");
  return Error();
}

bool pcOnlyTarget(const std::string& pathAndQuery) {
  // The query is cut before decoding, so an encoded "?" stays in the path: "/a%3Fb?x=1" is cut to
  // "/a%3Fb" and tested as "/a?b". Without a "?" the whole text is taken.
  return pcOnlyPath(net::percentDecode(std::string_view(pathAndQuery).substr(0, pathAndQuery.find('?')), false));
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
