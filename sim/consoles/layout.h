#pragma once

#include <string>

namespace devicesim {

class World;

// Lays out the simulated installations under root:
//   LDPlayer9/ldconsole and LDPlayer9/vms/config/leidian<N>.config
//   MuMu/shell/MuMuManager
//   bin/netstat
//   tools/adb (the real client) and tools/scrcpy-server (the file the host pushes)
//   .devicesim.json (the ports, read by the console programs)
// The console programs are small scripts that run this binary in console mode. Empty error on success.
std::string layOutRoot(World& world, const std::string& root, const std::string& selfExe, int adbPort,
                       int controlPort);

// Console mode: forwards one run of a console program to the running simulator and prints its answer.
int runConsoleClient(const std::string& program, const std::string& root, int argc, char** argv);

}  // namespace devicesim
