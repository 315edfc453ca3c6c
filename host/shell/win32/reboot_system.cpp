/*
 * Reads whether Windows signs a user in by itself, a missing value counting as no, and builds
 * arguments for a delayed restart.
 */
#include "platform/registry.h"
#include "shell/reboot.h"

namespace host {

bool autoLoginOn() {
  return platform::regReadString(platform::RegRoot::LocalMachine,
                                 "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "AutoAdminLogon")
             .value_or("") == "1";
}

std::vector<std::string> rebootArgs() {
  return {"/r", "/t", "15", "/c", "Corvane 遠端：手機要求重新開機（15 秒後）"};
}

}  // namespace host
