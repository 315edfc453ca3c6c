#pragma once

#include <string>

namespace host {

// Removes the temporary uninstall copy that is running now: Linux unlinks it at once; Windows leaves it to a
// hidden cmd, started in the copy's folder, that retries while the copy still runs.
void deleteOwnCopy(const std::string& exe);

// The cmd command line that deletes fileName in its working folder once the file is no longer in use (about
// once a second, at most 30 times). The folder is not on the command line: cmd would expand a "%" of a user
// name there, even inside quotes.
std::string selfDeleteCommand(const std::string& fileName);

// Letters, digits, "_", "-" and "." only: a name that cmd reads as it is.
bool plainFileName(const std::string& name);

}  // namespace host
