#include "platform/app_process.h"
#include "platform/registry.h"
#include "shell/reboot.h"
#include "shell/sys_programs.h"

namespace host {

bool autoLoginOn() {
  return platform::regReadString(platform::RegRoot::LocalMachine,
                                 "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "AutoAdminLogon")
             .value_or("") == "1";
}

std::vector<std::string> rebootArgs() {
  return {"/r", "/t", "15", "/c", "Corvane 遠端：手機要求重新開機（15 秒後）"};
}

// The system's shutdown program keeps the 15 s itself and shows its notice meanwhile.
Error scheduleReboot() { return platform::quietRun(sysProgram("shutdown"), rebootArgs()); }

}  // namespace host
