#pragma once

#include <string>

namespace host {

// A system program (schtasks, taskkill, powershell, cmd, shutdown, rundll32, notepad; xdg-open, shutdown) by
// its full path, never by a bare name: Windows would look in the program's own, user-writable folder first.
std::string sysProgram(const std::string& name);

// Takes every system program from this one folder instead (name plus the system's suffix); empty restores
// the system's own folders.
void setSysProgramFolder(const std::string& folder);

}  // namespace host
