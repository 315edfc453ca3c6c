#pragma once

#include <optional>
#include <string>

#include "net/http.h"

namespace host {

// "/api/emuact": one toolbar action on one device; the body is {"i":N,"act":"...","lng":x,"lat":y}.
void handleEmuAct(net::Response& w, net::Request& r);

// "/api/apk?i=N&name=F": installs the uploaded package on the device.
void handleApk(net::Response& w, net::Request& r);

// The ldconsole position text of a longitude and latitude ("121.500000,25.033000"); nothing when the
// position is out of range or both are exactly 0 (an app that never got a fix).
std::optional<std::string> locateText(double lng, double lat);

// Adds "/api/emuact", then "/api/apk" to the start-up routes.
void registerEmuActRoutes();

}  // namespace host
