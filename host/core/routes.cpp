#include "core/routes.h"

#include "audio/audio_handler.h"
#include "core/app_routes.h"
#include "core/devlist.h"
#include "desktop/desk_handler.h"
#include "desktop/desk_shot.h"
#include "emulators/power.h"
#include "relay/manage_page.h"
#include "shell/reboot.h"
#include "stream/files/files.h"
#include "stream/shot/shot.h"
#include "stream/ws_handler.h"

namespace host {

std::vector<route>& routes() {
  // Constructed on first use, so addRoute also works from static initialisers in other source
  // files, whatever order they run in.
  static std::vector<route> list;
  return list;
}

void addRoute(std::string path, net::Handler h) { routes().push_back({std::move(path), std::move(h)}); }

net::Router buildRouteTable() {
  net::Router router;
  router.add("/api/list", handleList);
  for (const auto& r : routes()) router.add(r.path, r.h);
  router.add("/api/power", handlePower);
  router.add("/api/reboot", handleReboot);
  router.add("/api/push", handlePush);
  router.add("/api/files", handleFiles);
  router.add("/api/pull", handlePull);
  router.add("/api/upload", handleUpload);
  router.add("/shot", handleShot);
  router.add("/deskshot", desktop::handleDeskShot);
  router.add("/ws", handleWS);
  router.add("/wsdesk", desktop::handleDesk);
  router.add("/wsaudio", handleAudio);
  router.add("/deskdiag", desktop::handleDeskDiag);
  router.add("/relay", handleRelayStatus);
  router.add("/local/manage", handleManage);
  router.add("/api/login", handleLogin);
  addAppRoutes(router);
  return router;
}

void handleLogin(net::Response& w, net::Request&) {
  net::replyJson(w, R"json({"ok":true,"token":"q4-inner","name":"阿桐台(測試)"})json");
}

}  // namespace host
