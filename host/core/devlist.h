#pragma once

#include <string>

#include "core/registry.h"
#include "emulators/phones.h"
#include "net/http.h"

namespace host {

// One entry of the device list.
struct item {
  int I = 0;
  std::string Name;
  bool On = false;
  bool Ag = false;
  bool AgV = false;
  bool NeedAdb = false;
  bool Phone = false;
};

// True when "adb connect" output says the device can be reached.
bool connectSucceeded(const std::string& output);

// Probes one device and builds its list entry. before holds the link states ADB listed just before the
// probes: an emulator listed there as anything but "device" is reachable only once ADB says "device" again.
item probeDevice(const deviceFields& dev, const linkStates& before = {});

// "/api/list": refreshes the registry, probes every device in parallel and lists them by index.
void handleList(net::Response& w, net::Request& r);

}  // namespace host
