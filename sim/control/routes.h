#pragma once

#include "control/http.h"

namespace devicesim {

class World;
class AdbServer;

// The control and introspection endpoints tests use to steer the simulated devices and to read what happened.
HttpReply handleControl(World& world, AdbServer& adb, const HttpRequest& request);

}  // namespace devicesim
