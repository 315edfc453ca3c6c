#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace host::net {
class Request;
class Response;
}  // namespace host::net

namespace host {

// "/api/reboot": GET tells whether a restart is offered and whether the PC logs a user on by itself; a POST
// {"confirm":"REBOOT"} from an accepted origin schedules the restart.
void handleReboot(net::Response& w, net::Request& r);

// Windows logs a user on by itself after a restart (Winlogon's AutoAdminLogon is "1"); never on Linux.
bool autoLoginOn();
// The arguments of the system's shutdown program that restart the PC: on Windows with the system's own 15 s
// wait and its notice, on Linux at once (scheduleReboot waits the 15 s itself).
std::vector<std::string> rebootArgs();
// Restarts the PC 15 s from now (shellSettings().rebootWait on Linux); an error when that cannot be arranged.
Error scheduleReboot();

}  // namespace host
