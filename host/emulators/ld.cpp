#include "emulators/ld.h"

#include <fmt/format.h>

#include <chrono>

#include "base/log.h"
#include "base/strings.h"
#include "core/deadlines.h"
#include "core/options.h"
#include "core/registry.h"
#include "emulators/mumu.h"
#include "emulators/netstat.h"
#include "platform/system.h"

namespace host {

std::vector<ldInst> ldInstalls;

namespace {

// Guarded by devMu.
std::chrono::steady_clock::time_point lastEmuRefresh{};
bool emuRefreshed = false;

}  // namespace

std::vector<ldInst> ldInstallsOrDefault() {
  if (!ldInstalls.empty()) return ldInstalls;
  return {ldInst{options().ldpath, 0, ""}};
}

ldTarget ldTargetFor(int index) {
  auto installs = ldInstallsOrDefault();
  // Each installation owns 100 indexes from its Base. With bases 0 and 200, index 203 is instance
  // 3 of the second; index 150 belongs to neither and goes unchanged to the first.
  for (const auto& inst : installs)
    if (inst.Base <= index && index < inst.Base + 100) return {inst, index - inst.Base};
  return {installs.front(), index};
}

std::string ldconsolePath(const std::string& installPath) {
  return platform::joinPath(installPath, std::string("ldconsole") + platform::exeSuffix);
}

ConsoleOutput ldconsoleAt(const std::string& path, int, const std::string&, const std::vector<std::string>& args) {
  return runConsole(ldconsolePath(path), args, true, deadlines().console);
}

ConsoleOutput ldconsoleIdx(int index, const std::string& command, const std::vector<std::string>& extra) {
  ldTarget t = ldTargetFor(index);
  std::vector<std::string> args = {command, "--index", std::to_string(t.instance)};
  args.insert(args.end(), extra.begin(), extra.end());
  return ldconsoleAt(t.inst.Path, t.inst.Base, t.inst.Label, args);
}

void resetEmuRefreshThrottle() {
  std::lock_guard lock(devMu);
  emuRefreshed = false;
}

void refreshFromLD() {
  std::lock_guard lock(devMu);
  auto now = std::chrono::steady_clock::now();
  if (emuRefreshed && now - lastEmuRefresh < std::chrono::seconds(2)) return;
  // Recorded before the consoles run, so a refresh that fails is not repeated within the 2 seconds
  // either.
  emuRefreshed = true;
  lastEmuRefresh = now;

  refreshMuMuLocked();
  for (const auto& inst : ldInstallsOrDefault()) {
    ConsoleOutput list = ldconsoleAt(inst.Path, inst.Base, inst.Label, {"list2"});
    if (list.err) continue;
    for (const auto& e : parseLdList2(list.out)) {
      int index = e.instance + inst.Base;
      if (!allowed(index)) continue;
      // The port follows the instance number, not the device index: instance 3 gives 3 * 2 + 5555
      // = 5561, even when its index is 203.
      int defaultPort = e.instance * 2 + 5555;
      auto& slot = devMap[index];
      if (!slot) {
        slot = std::make_shared<device>();
        slot->Index = index;
        slot->Serial = fmt::format("127.0.0.1:{}", defaultPort);
      }
      device& d = *slot;
      d.Name = inst.Label + e.name;
      d.LDRunning = e.running;
      d.LDSeen = true;
      if (e.running && e.pid > 0) {
        std::string addr = ldAdbAddr(e.pid, defaultPort);
        // An empty address means no suitable listener was found, so the serial stays as it was.
        if (!addr.empty() && addr != d.Serial) {
          logf("模擬器 {}（{}）ADB 位址改成 {}", index, d.Name, addr);
          d.Serial = addr;
        }
      }
    }
  }
}

}  // namespace host
