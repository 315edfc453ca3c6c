#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "emulators/console.h"

namespace host {

// One LDPlayer installation: the folder with ldconsole and vms, the device index of its instance 0, and
// the prefix of its instance names.
struct ldInst {
  std::string Path;
  int Base = 0;
  std::string Label;
};

// The installations found at start; empty means the one default installation at -ldpath.
extern std::vector<ldInst> ldInstalls;
// The installations to use: ldInstalls, or the default installation when it is empty.
std::vector<ldInst> ldInstallsOrDefault();

// The installation that owns a device index, and the instance number there.
struct ldTarget {
  ldInst inst;
  int instance = 0;
};
ldTarget ldTargetFor(int index);

std::string ldconsolePath(const std::string& installPath);
ConsoleOutput ldconsoleAt(const std::string& path, int base, const std::string& label,
                          const std::vector<std::string>& args);
// Runs "command --index N [extra...]" on the installation owning index.
ConsoleOutput ldconsoleIdx(int index, const std::string& command, const std::vector<std::string>& extra = {});

// One instance as "ldconsole list2" prints it.
struct ldListEntry {
  int instance = 0;
  std::string name;
  bool running = false;
  int pid = 0;  // the emulator's process id, 0 when not printed
};
// The usable lines of a list2 report.
std::vector<ldListEntry> parseLdList2(const std::string& text);

// Brings all emulator devices up to date (MuMu, then every LDPlayer installation), at most once per 2 s.
void refreshFromLD();

// Lets the next refreshFromLD run whatever the time (tests and start-up).
void resetEmuRefreshThrottle();

}  // namespace host
