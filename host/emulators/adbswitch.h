#pragma once

#include <string>

#include "base/error.h"
#include "core/registry.h"

namespace host {

// LDPlayer keeps a per-instance switch for local ADB connections in the instance's configuration file.

// The configuration file of LDPlayer device index.
std::string ldConfigPath(int index);

struct adbSwitchState {
  bool on = false;
  Error err;
};
// Whether the switch is on ("basicSettings.adbDebug" true or 1).
adbSwitchState adbEnabled(int index);

// Turns the switch on, keeping every other value; the previous file is kept beside it as ".bak_harbolt".
Error enableAdb(int index);

// For the device list: true when the switch is off and cannot be turned on now (the instance runs, or the
// edit failed). Turns it on when it can.
bool ensureAdb(const deviceFields& dev);

}  // namespace host
