#pragma once

#include <string>
#include <string_view>

#include "audio/pid_set.h"

namespace host {

// "solo_muted.json" beside the tools folder: the sessions a solo run has muted, so that a run cut short by a
// crash is undone at the next start.
std::string soloFile();

// {"<pid>":true,...} with the keys in ascending order as text and no blanks; {} for none.
std::string encodeSoloFile(const pidSet& pids);
// The ids whose value is true; members that are no process id or not true are passed over, and text that
// is no JSON object gives none.
pidSet decodeSoloFile(std::string_view text);

// Writes the solo file; a failure is ignored (the next pass writes it again).
void saveMuted(const pidSet& pids);

}  // namespace host
