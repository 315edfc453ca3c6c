#pragma once

#include <string>

namespace host {

// Writes the entry in the system's list of installed programs (Windows only; errors ignored).
void registerUninstall(const std::string& target);
// Writes the carried app.ico into the install folder when missing or of another size; its path, or empty.
std::string writeAppIcon();
// Starts the installed executable with -uninstall and does not wait (the tray's item).
void startUninstall(const std::string& target);
// False without -uninstall; otherwise asks, removes everything the host set up, and gives true.
bool runUninstall();

}  // namespace host
