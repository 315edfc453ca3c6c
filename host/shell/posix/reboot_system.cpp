#include "shell/reboot.h"

namespace host {

bool autoLoginOn() { return false; }

// shutdown here counts in whole minutes: the nearest to the 15 s the phone is told.
std::vector<std::string> rebootArgs() { return {"-r", "+1"}; }

}  // namespace host
