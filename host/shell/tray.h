#pragma once

#include "shell/tray_menu.h"

namespace host {

// Shows the menu as the system's tray icon and runs its message loop on this thread until the quit item (or,
// on Linux, where no tray runs, SIGTERM or SIGINT) ends it.
void runTray(TrayMenu& menu);

// Ends runTray from any thread.
void endTray();

}  // namespace host
