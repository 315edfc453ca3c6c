#pragma once

#include <string>

#include "base/error.h"

namespace host {

// Reads the whole file and writes it anew at to (created or truncated).
Error copyFile(const std::string& from, const std::string& to);

// Moves the former product's settings and tools into the install folder, once: only while the former folder
// has relay.json and the install folder has none.
void migrateFromHB();

// Removes what the former product left: its autostart entry, and (unless its elevated task still exists)
// its running helpers and then, in a task of its own, its folder.
void cleanupHB();

}  // namespace host
