#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/json.h"
#include "core/deadlines.h"
#include "core/options.h"
#include "core/registry.h"
#include "devicesim_harness.h"
#include "emulators/ld.h"
#include "emulators/mumu.h"
#include "emulators/netstat.h"
#include "platform/system.h"
#include "posix/quiet_process.h"
#include "sim_queries.h"

namespace host::test {

// A simulator with the default device set, and the host's options pointing at it: its adb port, its tools
// folder, its LDPlayer folder, every index allowed and an empty registry.
class SimTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    sim = devicesim::SimulatorProcess::start({scenario(), ""}, &error);
    ASSERT_TRUE(sim) << error;
    options() = Options();
    options().adbport = sim->adbPort();
    options().tools = sim->toolsDir();
    options().ldpath = sim->ldPath();
    options().only = "";
    ldInstalls.clear();
    mumuManagerPath.clear();
    {
      std::lock_guard lock(devMu);
      devMap.clear();
    }
    resetEmuRefreshThrottle();
    clearListenerCache();
    static const std::string originalPath = platform::getEnv("PATH").value_or("");
    platform::setEnv("PATH", sim->binDir() + ":" + originalPath);  // the simulated netstat
  }
  void TearDown() override {
    // adb run after the simulator ended finds no server on its port and starts a real one, which outlives the
    // test: the host's background work that runs adb ends first, and so does every adb child (one started
    // before the simulator ended may still connect after it).
    if (sim) {
      bool quiet = waitQuiet(
          [](const std::string& name) {
            auto ends = [&](std::string_view tail) { return name.size() >= tail.size() && name.ends_with(tail); };
            return name == "ime-hello" || name == "session-close" || ends("-idle-end") || ends("-close") ||
                   ends("-ime");
          },
          "adb");
      EXPECT_TRUE(quiet) << "the host's adb work was still running when the test ended";
    }
    sim.reset();
    options() = Options();
    deadlines() = childDeadlines();
  }

  virtual std::string scenario() const { return ""; }

  // The ADB requests the simulator received, in order.
  std::vector<std::string> requests() const { return simRequests(*sim); }
  bool requested(const std::string& request) const {
    for (const auto& r : requests())
      if (r == request) return true;
    return false;
  }

  std::unique_ptr<devicesim::SimulatorProcess> sim;
};

}  // namespace host::test
