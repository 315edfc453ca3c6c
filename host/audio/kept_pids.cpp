/*
 * Finds the process ids that stay audible for a device index, from the recorded device for MuMu
 * and from a fresh "list2" report for LDPlayer.
 */
#include "audio/kept_pids.h"

#include <limits>

#include "base/strings.h"
#include "core/registry.h"
#include "emulators/ld.h"

namespace host {

pidSet pidsFromList2(const std::string& report, int instance) {
  pidSet pids;
  const std::string want = std::to_string(instance);
  for (const auto& line : split(report, '\n')) {
    auto f = split(trimSpace(line), ',');
    // Compared as whole text, so instance 1 does not match a line for instance 10.
    if (f.size() < 7 || f[0] != want) continue;
    for (size_t i : {5, 6}) {
      auto pid = parseInt(f[i]);
      if (pid && *pid > 0 && *pid <= std::numeric_limits<std::uint32_t>::max()) pids.insert(std::uint32_t(*pid));
    }
  }
  return pids;
}

pidSet ldPids(int index) {
  if (isMuMuIndex(index)) {
    auto dev = getDev(index);
    if (dev && dev->fields.mumuPid > 0) return {std::uint32_t(dev->fields.mumuPid)};
    // With an empty set, mutePass treats this device's sessions like any other emulator's and
    // mutes them.
    return {};
  }
  ldTarget t = ldTargetFor(index);
  // A failed run leaves what it printed, which finds nothing when it printed nothing.
  ConsoleOutput list = ldconsoleAt(t.inst.Path, t.inst.Base, t.inst.Label, {"list2"});
  return pidsFromList2(list.out, t.instance);
}

}  // namespace host
