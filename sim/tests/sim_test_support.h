/*
 * Starts a simulator for a test and talks to it over GET and POST, turning a failed start or a
 * status other than 200 into a recorded test failure.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "devicesim_harness.h"

namespace devicesim::testing {

// Starts a simulator for one test; the test fails at once when it cannot start.
inline std::unique_ptr<SimulatorProcess> startSimulator(const std::string& scenarioJson = {}) {
  std::string error;
  auto sim = SimulatorProcess::start({scenarioJson, {}}, &error);
  // EXPECT_TRUE records the failure and carries on, so after a failed start the caller receives
  // null.
  EXPECT_TRUE(sim) << error;
  return sim;
}

inline nlohmann::json getJson(const SimulatorProcess& sim, const std::string& target) {
  ControlResult r = sim.get(target);
  EXPECT_EQ(r.status, 200) << target << ": " << r.body;
  // With exceptions switched off, malformed JSON gives a discarded value instead of throwing.
  return nlohmann::json::parse(r.body, nullptr, false);
}

inline nlohmann::json postJson(const SimulatorProcess& sim, const std::string& target, const std::string& body) {
  ControlResult r = sim.post(target, body);
  EXPECT_EQ(r.status, 200) << target << ": " << r.body;
  return nlohmann::json::parse(r.body, nullptr, false);
}

}  // namespace devicesim::testing
