#pragma once

#include <string>

#include "base/error.h"

namespace host::platform {

// The host's own data folder, where its settings files live: %LOCALAPPDATA%\Corvane on Windows; on a Linux
// development machine $XDG_DATA_HOME/corvane, or ~/.local/share/corvane without XDG_DATA_HOME.
std::string appDataDir();

// Creates the folder and any missing parents (mode 0755 where modes exist); no error when it exists.
Error makeDirs(const std::string& path);

// Removes path and, when it is a real folder, everything in it. A symbolic link, junction or other reparse
// point is removed itself and never followed, so nothing outside path is touched. No error when path is absent.
Error removeTree(const std::string& path);

}  // namespace host::platform
