// Reading "adb devices"; kept apart from the watcher that acts on it.
#include "core/adb_devices.h"

#include "base/strings.h"

namespace host {

adbDevices splitAdbDevices(std::string_view listing) {
  adbDevices out;
  for (const auto& line : split(listing, '\n')) {
    auto f = fields(line);
    if (f.size() < 2) continue;
    out.listed.insert(f[0]);
    if (f[1] == "offline") out.offline.push_back(f[0]);
  }
  return out;
}

}  // namespace host
