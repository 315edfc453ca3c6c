#pragma once

#include <string>

namespace host {

// Builds the tray menu with its actions and the owner-text refresher, and runs the tray until its quit item.
void runAppTray(const std::string& target);

}  // namespace host
