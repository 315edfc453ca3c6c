#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace devicesim {

// The file in a simulator's root folder that tells the console programs where the simulator listens.
inline constexpr const char* kSettingsFileName = ".devicesim.json";

// The settings file in start or the nearest folder above it; empty when there is none.
std::filesystem::path findSettingsFile(const std::filesystem::path& start);

struct ForwardedRun {
  std::string out;  // the program's standard output, bytes as the simulator gave them
  int exitCode = 1;
  std::string error;  // set when the simulator could not be asked; out and exitCode are then not the program's
};

// Runs a console program (ldconsole, MuMuManager, netstat) inside the running simulator that settingsFile names.
ForwardedRun forwardConsoleRun(const std::string& program, const std::filesystem::path& settingsFile,
                               const std::vector<std::string>& args);

}  // namespace devicesim
