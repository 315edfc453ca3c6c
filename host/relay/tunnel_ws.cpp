#include "base/log.h"
#include "base/signal.h"
#include "base/task.h"
#include "core/options.h"
#include "net/url.h"
#include "net/websocket.h"
#include "relay/relay_times.h"
#include "relay/tunnel.h"

namespace host {

namespace {
constexpr size_t kLocalReadLimit = 16777216;
}

void serveWebSocketTunnel(const std::shared_ptr<net::WebSocket>& tunnel, const tunnelOpen& open) {
  if (Error problem = localRequestProblem(open)) {
    logf("本機 WebSocket 連不上： {}", problem.text());
    return;
  }
  if (pcOnlyTarget(open.path)) return;
  // On the tunnel's own I/O thread: each message then passes from one socket to the other without a hand-over.
  auto dialed = net::dialWebSocketBeside(*tunnel, net::wsURL("http://" + options().listen + open.path), {},
                                         relayTimes().dialLimit);
  if (!dialed.ok()) {
    // Without the query: it carries the phone's token.
    logf("本機 WebSocket 連不上： {}", dialed.err.text());
    return;
  }
  std::shared_ptr<net::WebSocket> local = std::move(dialed.value);
  local->setReadLimit(kLocalReadLimit);
  // Whichever pump stops first ends both sockets at once, which stops the other one.
  auto endBoth = [tunnel, local] {
    tunnel->closeNow();
    local->closeNow();
  };
  auto upDone = std::make_shared<Signal>();
  Error started = startTask("tunnel-up", [tunnel, local, endBoth, upDone] {
    net::pumpMessages(*tunnel, *local);
    endBoth();
    upDone->set();
  });
  if (started) {
    endBoth();
    return;
  }
  net::pumpMessages(*local, *tunnel);
  endBoth();
  upDone->wait();
}

}  // namespace host
