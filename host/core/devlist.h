#pragma once

#include <string>

#include "core/registry.h"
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

// Probes one device and builds its list entry.
item probeDevice(const deviceFields& dev);

// "/api/list": refreshes the registry, probes every device in parallel and lists them by index.
void handleList(net::Response& w, net::Request& r);

}  // namespace host
