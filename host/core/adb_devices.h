#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// What "adb devices" lists: every serial with a state, and those whose state is "offline", in listed order.
struct adbDevices {
  std::set<std::string> listed;
  std::vector<std::string> offline;
};

adbDevices splitAdbDevices(std::string_view listing);

}  // namespace host
