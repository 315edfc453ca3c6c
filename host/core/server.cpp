#include "core/server.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/log.h"
#include "base/strings.h"
#include "base/task.h"
#include "core/adb.h"
#include "core/options.h"
#include "core/routes.h"
#include "game/adderr.h"
#include "game/addon_update.h"
#include "relay/guard.h"
#include "relay/quick_tunnel.h"
#include "relay/relay_loop.h"
#include "relay/tunnel_open.h"

namespace host {

net::Handler authMiddleware(net::Handler next) {
  return [next = std::move(next)](net::Response& w, net::Request& r) {
    // A true result from guardRequest ends the handling here; next is not called.
    if (!guardRequest(w, r)) next(w, r);
  };
}

Error listenWithRetry(const std::string& addr, const net::Handler& handler, int attempts, int pauseMs) {
  Error err;
  const Options& o = options();
  const net::ServerLimits limits{size_t(std::max(o.maxconns, 0)), size_t(std::max(o.reqthreads, 0))};
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    net::HttpServer server(handler);
    server.setLimits(limits);
    err = server.listen(addr);
    if (!err) err = server.serve();
    bool retry = err && contains(err.text(), "bind") && err.text() != net::HttpServer::ServerClosed;
    if (!retry || attempt == attempts) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  if (err && err.text() == net::HttpServer::ServerClosed) return {};
  return err;
}

void startServer() {
  const Options& o = options();
  adbRun({"start-server"});  // the host's own ADB server on -adbport; device commands report their own errors
  // Shared ownership lets copies of the handler use one table.
  auto router = std::make_shared<net::Router>(buildRouteTable());
  // The process-long loops; the relay and quick-tunnel ones return at once when -relay is empty.
  for (Error err : {startTask("relay-loop", [] { relayLoop(relayTunnel); }), startTask("adderr-loop", addErrLoop),
                    startTask("fnp-loop", fnpLoop), startTask("quick-tunnel", [] { quickTunnelLoop(); })})
    if (err) logLine(err.text());
  logf("電腦端啟動：{}（adb 埠 {}）", o.listen, o.adbport);
  net::Handler handler = authMiddleware([router](net::Response& w, net::Request& r) { router->serve(w, r); });
  if (Error err = listenWithRetry(o.listen, handler)) logFatal(err.text());
}

}  // namespace host
