#pragma once

#include <chrono>

#include "net/http.h"

namespace host {

// The waits of the power commands, in one place so tests can shorten them; the defaults are the product's.
struct powerTiming {
  std::chrono::milliseconds guard{10000};          // one accepted command per device within this
  std::chrono::milliseconds ldPoll{1000};          // between "isrunning" checks while an instance stops
  int ldPolls = 40;                                // checks before the restart goes on all the same
  std::chrono::milliseconds mumuRestart{15000};    // a MuMu VM is launched again after this
};

powerTiming& powerTimes();

// "/api/power": starts, stops or restarts an emulator instance; a restart of an LDPlayer instance also turns its
// local ADB switch on while it is stopped.
void handlePower(net::Response& w, net::Request& r);

}  // namespace host
