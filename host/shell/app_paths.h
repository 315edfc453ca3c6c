#pragma once

#include <string>

namespace host {

// The install folder (Windows: %LOCALAPPDATA%\Corvane, the relative "Corvane" when LOCALAPPDATA is empty;
// Linux: the XDG data folder's corvane) and the former product's folder beside it.
std::string appDir();
std::string oldAppDir();
// The last path element the two folders have on this system; a tree is deleted only under these names.
const char* appDirName();
const char* oldAppDirName();
// The installed executable in the install folder (Corvane.exe; Corvane on Linux).
std::string installTarget();
// The tools folder inside an install folder.
std::string toolsDirIn(const std::string& folder);
// The log file of all runs.
std::string appLogPath();

}  // namespace host
