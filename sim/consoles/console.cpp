#include "consoles/console.h"

#include <nlohmann/json.hpp>

#include "device/world.h"

namespace devicesim {

ConsoleOutput runConsole(World& world, const std::string& program, const std::vector<std::string>& args) {
  std::lock_guard lock(world.mu);
  world.consoleCalls.push_back({{"program", program}, {"args", args}});
  if (program == "ldconsole") return ldconsole(world, args);
  if (program == "MuMuManager") return mumuManager(world, args);
  if (program == "netstat") return netstat(world, args);
  return {"unknown console program " + program + "\n", 1};
}

}  // namespace devicesim
