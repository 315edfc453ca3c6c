#pragma once

#include <string>
#include <string_view>

namespace host {

// The soft-keyboard state in a "dumpsys input_method" report: shown, or an input field with an input type has
// the focus.
bool parseIME(std::string_view report);
// The foreground app's package in a "dumpsys window windows" report; empty when none is named.
std::string parseFgPkg(std::string_view report);

struct imeState {
  bool on = false;
  bool ok = false;
};
struct fgPkgState {
  std::string pkg;
  bool ok = false;
};

// Ask the device over ADB, each within 2 s.
imeState queryIME(const std::string& serial);
fgPkgState queryFgPkg(const std::string& serial);

// The keyboard message for viewers: {"t":"ime","on":...,"pkg":...}.
std::string imeMessage(bool on, const std::string& pkg);

}  // namespace host
