#include "core/app_routes.h"

#include "relay/relay_settings.h"
#include "webapp/web_serve.h"

namespace host {

namespace {

constexpr std::string_view kAppPrefix = "/app/";

void serveApp(net::Response& w, net::Request& r) {
  const webapp::WebFile* file = webapp::webFileUnder(r.path(), kAppPrefix);
  if (!file) return net::replyText(w, 404, "404 page not found");
  // A client loaded through one quick tunnel name may reach the PC through the next one.
  static const std::string tunnels = webapp::quickTunnelOrigins(quickTunnelDomain());
  webapp::serveWebFile(w, r, *file, tunnels);
}

void moveToApp(net::Response& w, net::Request&) {
  w.setHeader("Location", std::string(kAppPrefix));
  net::replyText(w, 301, "301 moved permanently");
}

}  // namespace

void addAppRoutes(net::Router& router) {
  router.add("/app", moveToApp);
  router.add(std::string(kAppPrefix), serveApp);
  for (const auto& file : webapp::webFiles()) router.add(std::string(kAppPrefix) + file.path, serveApp);
}

bool appClientPath(std::string_view path) {
  return path == "/app" || webapp::webFileUnder(path, kAppPrefix) != nullptr;
}

}  // namespace host
