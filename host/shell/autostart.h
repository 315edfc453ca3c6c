#pragma once

#include <string>

namespace host {

// Starts target at the user's log-on (Windows: the Run value "Corvane"; Linux: the XDG autostart entry
// corvane.desktop). The former product's entry goes away with every write or removal.
void writeAutostart(const std::string& target);
void removeAutostart();
// Removes only the former product's entry.
void removeFormerAutostart();

// The Exec= value of a desktop entry that runs path with no arguments: quoted, with ", `, $ and \ escaped and
// % doubled, so the launcher neither splits nor expands it.
std::string desktopExec(const std::string& path);

}  // namespace host
