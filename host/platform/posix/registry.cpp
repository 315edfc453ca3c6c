#include "platform/registry.h"

namespace host::platform {

// There is no registry and there are no drive letters here: installations are found only through the
// folders given on the command line.
std::optional<std::string> regReadString(RegRoot, const std::string&, const std::string&) { return std::nullopt; }

std::optional<std::vector<std::string>> regSubKeys(RegRoot, const std::string&) { return std::nullopt; }

Error regSetString(RegRoot, const std::string&, const std::string&, const std::string&) {
  return Error("no registry on this system");
}
Error regSetNumber(RegRoot, const std::string&, const std::string&, std::uint32_t) {
  return Error("no registry on this system");
}
std::optional<std::uint32_t> regReadNumber(RegRoot, const std::string&, const std::string&) { return std::nullopt; }
bool regDeleteValue(RegRoot, const std::string&, const std::string&) { return false; }
Error regDeleteKey(RegRoot, const std::string&) { return Error("no registry on this system"); }

std::vector<std::string> installDrives() { return {}; }

}  // namespace host::platform
