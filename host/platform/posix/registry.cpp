#include "platform/registry.h"

namespace host::platform {

// There is no registry and there are no drive letters here: installations are found only through the
// folders given on the command line.
std::optional<std::string> regReadString(RegRoot, const std::string&, const std::string&) { return std::nullopt; }

std::optional<std::vector<std::string>> regSubKeys(RegRoot, const std::string&) { return std::nullopt; }

std::vector<std::string> installDrives() { return {}; }

}  // namespace host::platform
