#pragma once

#include <string>

#include "audio/pid_set.h"

namespace host {

// The processes of the watched emulator, which a solo run never mutes: a MuMu device's own process id as
// discovery recorded it, or the two process ids (player window and virtual machine) that LDPlayer's
// "list2" shows for the instance.
pidSet ldPids(int index);

// The process ids of one instance in a "list2" report: on each line of at least 7 comma-separated fields
// whose first field is exactly the instance number, the 6th and 7th fields that are integers above 0.
pidSet pidsFromList2(const std::string& report, int instance);

}  // namespace host
