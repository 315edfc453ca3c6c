#include "emulators/mumu.h"

#include <fmt/format.h>

#include "base/json.h"
#include "base/strings.h"
#include "core/deadlines.h"
#include "core/registry.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace host {

std::string mumuManagerPath;

std::string findMuMu() {
  std::vector<std::string> candidates;
  for (auto root : {platform::RegRoot::LocalMachine, platform::RegRoot::CurrentUser}) {
    for (const char* uninstall : {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                                  "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}) {
      auto subKeys = platform::regSubKeys(root, uninstall);
      if (!subKeys) continue;
      for (const auto& sub : *subKeys) {
        // The whole subkey name is not known in advance, so one that contains "mumu" in either
        // case is enough.
        if (!contains(toLower(sub), "mumu")) continue;
        auto location = platform::regReadString(root, std::string(uninstall) + "\\" + sub, "InstallLocation");
        if (!location) continue;
        // The registry value may be wrapped in quotes; left in place they would become part of the
        // path and the file check would fail.
        std::string_view dir = *location;
        while (!dir.empty() && dir.front() == '"') dir.remove_prefix(1);
        while (!dir.empty() && dir.back() == '"') dir.remove_suffix(1);
        if (!dir.empty()) candidates.emplace_back(dir);
      }
    }
  }
  for (const auto& drive : platform::installDrives())
    for (const char* folder : {"\\Program Files\\Netease\\MuMu", "\\Program Files\\Netease\\MuMuPlayer",
                               "\\Program Files\\Netease\\MuMuPlayerGlobal", "\\Program Files\\Netease\\MuMuPlayer-12.0",
                               "\\Program Files\\Netease\\MuMu Player 12"})
      candidates.push_back(drive + folder);
  const std::string exe = std::string("MuMuManager") + platform::exeSuffix;
  for (const auto& dir : candidates) {
    // All three places in one folder are tried before the next folder, so a registry location wins
    // over the usual folders on the drives.
    for (const auto& path : {platform::joinPath(platform::joinPath(dir, "nx_main"), exe),
                             platform::joinPath(platform::joinPath(dir, "shell"), exe), platform::joinPath(dir, exe)})
      if (platform::fileExists(path)) return path;
  }
  return {};
}

ConsoleOutput mumuRun(const std::vector<std::string>& args) {
  if (mumuManagerPath.empty()) return {"", Error("沒有安裝 MuMu")};
  // Standard error is kept apart because parseMuMuInfo and handlePower read this output as JSON.
  return runConsole(mumuManagerPath, args, false, deadlines().console);
}

std::optional<std::map<int, mumuVM>> mumuInfo() {
  ConsoleOutput info = mumuRun({"info", "-v", "all"});
  if (info.err) return std::nullopt;
  return parseMuMuInfo(info.out);
}

ConsoleOutput mumuControl(int index, const std::string& op) {
  // Device 302 is VM 2.
  return mumuRun({"control", "-v", std::to_string(index - 300), op});
}

void refreshMuMuLocked() {
  if (mumuManagerPath.empty()) return;
  auto vms = mumuInfo();
  // A failed run leaves the known devices as they were. A VM absent from a good report is not
  // touched either.
  if (!vms) return;
  for (const auto& [vmIndex, vm] : *vms) {
    if (vmIndex < 0 || vmIndex > 99) continue;
    int index = vmIndex + 300;
    if (!allowed(index)) continue;
    auto& slot = devMap[index];
    if (!slot) {
      slot = std::make_shared<device>();
      slot->Index = index;
      // A starting address until the report gives a port: VM 2 gets 16384 + 32 * 2 = 16448.
      slot->Serial = fmt::format("127.0.0.1:{}", 16384 + 32 * vmIndex);
    }
    device& d = *slot;
    d.Name = "MuMu・" + vm.Name;
    d.LDRunning = vm.AndroidUp || vm.ProcessUp;
    d.LDSeen = true;
    // Without a port the last serial stays, so a VM that is shut down keeps its address.
    if (vm.AdbPort > 0) d.Serial = fmt::format("{}:{}", vm.AdbIP.empty() ? "127.0.0.1" : vm.AdbIP, vm.AdbPort);
    d.mumuPid = vm.Pid;
  }
}

}  // namespace host
