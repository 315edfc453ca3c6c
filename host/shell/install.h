#pragma once

#include <string>

namespace host {

// Both name the same file (by file identity, so other spellings of one path count as one); paths that do
// not exist compare by their absolute form.
bool samePath(const std::string& a, const std::string& b);

// Copies the running executable to the install target (unless it runs from there) and, while no elevated task
// starts the host, registers autostart. Gives the install target.
std::string installSelf();

}  // namespace host
