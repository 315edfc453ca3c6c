#pragma once

#include <string>
#include <string_view>

namespace host {

// The soft-keyboard state in a "dumpsys input_method" report: shown, or an input field with an input type has
// the focus.
bool parseIME(std::string_view report);

struct imeState {
  bool on = false;
  bool ok = false;
};

// Asks the device over ADB, within 2 s.
imeState queryIME(const std::string& serial);

// The keyboard message for viewers: {"t":"ime","on":...,"pkg":...}.
std::string imeMessage(bool on, const std::string& pkg);

}  // namespace host
