#pragma once

#include <string>
#include <string_view>

namespace host {

// The foreground app's package in a "dumpsys window windows" report; empty when none is named.
std::string parseFgPkg(std::string_view report);

struct fgPkgState {
  std::string pkg;
  bool ok = false;
};

// Asks the device over ADB, within 2 s.
fgPkgState queryFgPkg(const std::string& serial);

}  // namespace host
