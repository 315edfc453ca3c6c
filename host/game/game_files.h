#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace host {

// A file of the game companion in the host's data folder ("wowdirs.json", "fnp_beta", "adderr_off", ...).
std::string gameFile(const std::string& name);

// Replaces path with data as a whole (mode 0644): written beside it first, then renamed over it, so a crash
// never leaves half a file for the next start to misread.
Error replaceFile(const std::string& path, std::string_view data);

}  // namespace host
