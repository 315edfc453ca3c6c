#pragma once

#include <string>
#include <vector>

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
// The arguments of the system's shutdown program that schedule the restart with its notice.
std::vector<std::string> rebootArgs();

}  // namespace host
