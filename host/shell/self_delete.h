#pragma once

#include <string>

namespace host {

// Removes the temporary uninstall copy that is running now: Linux unlinks it at once; Windows leaves it to a
// hidden cmd that retries while the copy still runs. A path cmd would expand (% or ") is left in place.
void deleteOwnCopy(const std::string& exe);

// The cmd command line that deletes path once it is no longer in use (about once a second, at most 30 times).
std::string selfDeleteCommand(const std::string& path);

}  // namespace host
