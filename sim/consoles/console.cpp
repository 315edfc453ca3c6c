#include "consoles/console.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "device/world.h"

namespace devicesim {

ConsoleOutput runConsole(World& world, const std::string& program, const std::vector<std::string>& args) {
  std::unique_lock lock(world.mu);
  world.consoleCalls.push_back({{"program", program}, {"args", args}});
  // A hung console program: the run blocks until the program is taken off the list.
  while (std::find(world.consoleHang.begin(), world.consoleHang.end(), program) != world.consoleHang.end()) {
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lock.lock();
  }
  if (program == "ldconsole") return ldconsole(world, args);
  if (program == "MuMuManager") return mumuManager(world, args);
  if (program == "netstat") return netstat(world, args);
  return {"unknown console program " + program + "\n", 1};
}

}  // namespace devicesim
