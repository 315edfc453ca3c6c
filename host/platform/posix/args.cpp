/*
 * Copies argv, program name included, into strings the caller owns.
 */
#include "platform/system.h"

namespace host::platform {

std::vector<std::string> commandLineArgs(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace host::platform
