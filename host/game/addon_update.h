#pragma once

#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "game/addon_fetch.h"
#include "net/http.h"

namespace host {

// What the upkeep last saw, for the phone; every field under fnpLock.
struct fnpState {
  fnpManifest latest;   // the last manifest fetched
  bool pending = false;  // a new version landed in the folder of a running game
  std::string pendVer;   // the version pending is about
  std::string err;       // the last failure, or empty
};
extern std::mutex fnpLock;
fnpState& fnpCurrent();  // under fnpLock

struct fnpCheckResult {
  std::vector<std::string> updated;  // roots that got the new version
  Error err;                         // the last error met
};

// Fetches the manifest and brings every root up to it; with force also where the add-on is missing. One
// check runs at a time (a second waits), since two would race on the backup folder and download twice.
fnpCheckResult fnpCheck(bool force);

// Drops the pending reload once no game runs any more.
void fnpReloadCheck();

// The reload watcher: fnpReloadCheck every watch period until stop is asked for (the upkeep's never is).
void fnpWatch(std::stop_token stop);

// The background upkeep: the reload watcher, then a check after a while and at every period.
void fnpLoop();

// "/api/fnp": the add-on's state in every root.
void handleFnp(net::Response& w, net::Request& r);
// "/api/fnp/install" (POST): a forced check now.
void handleFnpInstall(net::Response& w, net::Request& r);
// "/api/fnp/ack": the phone saw the pending reload.
void handleFnpAck(net::Response& w, net::Request& r);

// Adds "/api/fnp", "/api/fnp/install" and "/api/fnp/ack" to the start-up routes.
void registerFnpRoutes();

}  // namespace host
