#pragma once

#include <string>
#include <vector>

namespace host {

// Runs the subsystems' start-up registrations, in the order that fixes the order of their routes.
void runStartupHooks();

// The program entry: args[0] is the program path. Returns the exit status when the application shell has
// finished; never returns while the server runs.
int hostMain(const std::vector<std::string>& args);

}  // namespace host
