#pragma once

#include <string>
#include <vector>

namespace devicesim {

class World;
struct Device;

struct ShellResult {
  std::string out;  // standard output
  int status = 0;
  std::string err;       // standard error
  std::string combined;  // both, in the order written: what the raw shell stream carries (runShellCommand)
};

// Runs one command line on the device's simulated shell and gives what the device would print.
// Takes World::mu itself.
ShellResult runShellCommand(World& world, Device& device, const std::string& line);

// The Android tools reached through the shell; World::mu held. args[0] is the tool's name.
ShellResult activityManager(Device& device, const std::vector<std::string>& args);
ShellResult packageManager(Device& device, const std::vector<std::string>& args);
ShellResult serviceCommand(Device& device, const std::vector<std::string>& args);

}  // namespace devicesim
