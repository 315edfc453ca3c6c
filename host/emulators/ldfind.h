#pragma once

#include <string>
#include <vector>

#include "emulators/ld.h"

namespace host {

// The folder of LDPlayer version ("9" or "14") that holds ldconsole, or fallback.
std::string findLDVer(const std::string& version, const std::string& fallback);

// The LDPlayer installations: 9 with base 0, 14 with base 200; the -ldpath folder when neither is found.
std::vector<ldInst> findLDPlayers();

// Finds the installations at start: -ldpath, ldInstalls and the MuMu manager, and logs each installation.
void discoverEmulators();

}  // namespace host
