#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "devicesim_harness.h"

namespace host::test {

// What the simulator saw, read from its control endpoint.

// The ADB requests it received, in order.
inline std::vector<std::string> simRequests(const devicesim::SimulatorProcess& sim) {
  std::vector<std::string> out;
  auto doc = jsonRead(sim.get("/requests").body);
  if (doc.ok())
    for (const auto& v : doc.value) out.push_back(v.get<std::string>());
  return out;
}

// The argument lists of every run of one console program ("ldconsole", "MuMuManager", "netstat").
inline std::vector<std::vector<std::string>> consoleRuns(const devicesim::SimulatorProcess& sim,
                                                         const std::string& program) {
  std::vector<std::vector<std::string>> runs;
  Json all = jsonRead(sim.get("/consoles").body).value;
  for (const auto& run : all["calls"])
    if (run["program"] == program) runs.push_back(run["args"].get<std::vector<std::string>>());
  return runs;
}

inline Json simDevice(const devicesim::SimulatorProcess& sim, const std::string& serial) {
  return jsonRead(sim.get("/device?serial=" + serial).body).value;
}

inline Json simControlLog(const devicesim::SimulatorProcess& sim, const std::string& serial) {
  return jsonRead(sim.get("/control?serial=" + serial).body).value;
}

// Waits until the control log of serial has at least n messages.
inline Json simControlLogAtLeast(const devicesim::SimulatorProcess& sim, const std::string& serial, size_t n) {
  Json log;
  for (int i = 0; i < 250; ++i) {
    log = simControlLog(sim, serial);
    if (log.is_array() && log.size() >= n) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return log;
}

}  // namespace host::test
