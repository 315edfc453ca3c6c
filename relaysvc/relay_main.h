#pragma once

#include <string>
#include <vector>

namespace relay {

// The relay program: the account commands, or the service until it is stopped. Gives the exit status.
int relayMain(const std::vector<std::string>& args);

}  // namespace relay
