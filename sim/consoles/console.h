#pragma once

#include <string>
#include <vector>

namespace devicesim {

class World;

struct ConsoleOutput {
  std::string out;  // bytes for standard output, already in the program's own encoding
  int exitCode = 0;
};

// The emulator managers' console programs and netstat, served from the simulator's state.
// program is "ldconsole", "MuMuManager" or "netstat". Takes World::mu itself.
ConsoleOutput runConsole(World& world, const std::string& program, const std::vector<std::string>& args);

// Each program's own commands; World::mu held.
ConsoleOutput ldconsole(World& world, const std::vector<std::string>& args);
ConsoleOutput mumuManager(World& world, const std::vector<std::string>& args);
ConsoleOutput netstat(World& world, const std::vector<std::string>& args);

// UTF-8 to GBK, the code page LDPlayer's console writes on a Chinese Windows. Unconvertible text stays UTF-8.
std::string utf8ToGbk(const std::string& text);

}  // namespace devicesim
