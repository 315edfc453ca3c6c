#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace host {

// The path of "adderr_off"; reporting is on while that file is absent.
std::string addErrOffPath();
bool addErrEnabled();

// What the reporting keeps between passes.
struct addErrMemory {
  std::set<std::string> sent;                    // error keys the relay accepted ("adderr_state.json")
  std::map<std::string, std::int64_t> seenMods;  // each saved-variables file's last modification (ns)
};

// The accepted keys as saved in "adderr_state.json"; empty when it is missing or unreadable.
std::set<std::string> loadSentErrors();

// One pass, unless reporting is switched off: new records of every known root's saved variables go to the relay, one post per file. Gives the
// number of records the relay accepted.
int addErrPass(addErrMemory& memory);

// The background task: a pass every period while reporting is on.
void addErrLoop();

}  // namespace host
