#include "adb/server.h"
#include "adb/wire.h"
#include "device/shell.h"
#include "device/world.h"
#include "scrcpy/screen_server.h"

namespace devicesim {

void serveDeviceService(World& world, int fd, Device& device, const std::string& service) {
  if (service == "sync:") {
    sendOkay(fd);
    serveSync(world, fd, device);
    return;
  }
  std::string command;
  if (service.rfind("shell:", 0) == 0) {
    command = service.substr(6);
  } else if (service.rfind("exec:", 0) == 0) {
    command = service.substr(5);
  } else if (service.rfind("shell,", 0) == 0 && service.find(':') != std::string::npos) {
    command = service.substr(service.find(':') + 1);
  } else {
    sendFail(fd, "closed");
    return;
  }
  {
    std::lock_guard lock(world.mu);
    device.shellCommands.push_back(command);
  }
  sendOkay(fd);
  if (command.empty()) return;  // an interactive shell: nothing to run, the stream just ends
  if (isScreenServerCommand(command)) {
    runScreenServer(world, device, fd, command);
    return;
  }
  writeAll(fd, runShellCommand(world, device, command));
}

}  // namespace devicesim
