#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace host {

// Process ids of mixer sessions.
using pidSet = std::set<std::uint32_t>;

// The set as the log shows it: "map[" + "id:true" entries, blank-separated, ascending + "]".
std::string pidSetText(const pidSet& pids);

}  // namespace host
