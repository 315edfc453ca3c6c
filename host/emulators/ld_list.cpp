// Reading "ldconsole list2"; kept apart from the refresh that runs it.
#include <limits>

#include "base/strings.h"
#include "emulators/ld.h"

namespace host {

std::vector<ldListEntry> parseLdList2(const std::string& text) {
  std::vector<ldListEntry> out;
  for (const auto& rawLine : split(text, '\n')) {
    auto f = split(trimSpace(rawLine), ',');
    if (f.size() < 5) continue;
    auto instance = parseInt(f[0]);
    if (!instance || *instance < 0 || *instance > 99) continue;
    ldListEntry e;
    e.instance = int(*instance);
    e.name = f[1];
    e.running = f[4] == "1";
    if (f.size() >= 7) {
      auto pid = parseInt(f[6]);
      if (pid && *pid > 0 && *pid <= std::numeric_limits<int>::max()) e.pid = int(*pid);
    }
    out.push_back(e);
  }
  return out;
}

}  // namespace host
