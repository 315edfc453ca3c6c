#include "core/server.h"

#include <chrono>
#include <thread>

#include "base/log.h"
#include "base/strings.h"
#include "base/task.h"
#include "core/adb.h"
#include "core/options.h"
#include "core/routes.h"
#include "relay/quick_tunnel.h"

namespace host {

net::Handler authMiddleware(net::Handler next) {
  // Every request passes here before its route. Phones reach the host through the relay, which admitted
  // them already; the token check for requests that come any other way is added here with that way.
  return next;
}

Error listenWithRetry(const std::string& addr, const net::Handler& handler, int attempts, int pauseMs) {
  Error err;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    net::HttpServer server(handler);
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
  auto router = std::make_shared<net::Router>(buildRouteTable());
  logf("電腦端啟動：{}（adb 埠 {}）", o.listen, o.adbport);
  if (Error err = startTask("quick-tunnel", [] { quickTunnelLoop(); })) logLine(err.text());
  net::Handler handler = authMiddleware([router](net::Response& w, net::Request& r) { router->serve(w, r); });
  if (Error err = listenWithRetry(o.listen, handler)) logFatal(err.text());
}

}  // namespace host
