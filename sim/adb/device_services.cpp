/*
 * Runs the one service a client asks for after choosing a device: the sync protocol, or a command
 * taken from a shell or exec request. A command is recorded, acknowledged, held back while the
 * device hangs on it, and then run either as a screen server or as an ordinary command whose
 * result goes out through a ShellStream. World::mu guards the device's state and is held only for
 * short steps, not while waiting on the client.
 */
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "adb/server.h"
#include "adb/shell_stream.h"
#include "adb/wire.h"
#include "device/shell.h"
#include "device/world.h"
#include "scrcpy/screen_server.h"

namespace devicesim {

namespace {

// A hung command keeps its service open and silent until released; false when the client left meanwhile.
bool waitWhileHung(World& world, int fd, const Device& device, const std::string& command) {
  while (true) {
    {
      std::lock_guard lock(world.mu);
      // The lock is taken anew each round, so another thread can release the command; the wait
      // notices within about 100 ms.
      if (!device.hangs(command)) return true;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char discard[256];
      ssize_t got = ::recv(fd, discard, sizeof discard, MSG_DONTWAIT);
      // Zero bytes means the client closed its side. Data that does arrive is thrown away, and the
      // three listed errors only mean there is nothing to read yet.
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
    }
  }
}

}  // namespace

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
    // Cuts at the first colon, so later ones stay in the command: "shell,v2,raw:echo a:b" gives
    // "echo a:b".
    command = service.substr(service.find(':') + 1);
  } else {
    sendFail(fd, "closed");
    return;
  }
  {
    // Recorded before the OKAY, so a client that has seen the OKAY can count on the command being
    // in the list.
    std::lock_guard lock(world.mu);
    device.shellCommands.push_back(command);
  }
  sendOkay(fd);
  if (command.empty()) return;  // an interactive shell: nothing to run, the stream just ends
  if (!waitWhileHung(world, fd, device, command)) return;
  ShellStream shell(fd, isShellV2Service(service));
  if (isScreenServerCommand(command)) {
    runScreenServer(world, device, fd, shell, command);
    return;
  }
  ShellResult result = runShellCommand(world, device, command);
  if (shell.v2()) {
    shell.writeOut(result.out);
    shell.writeErr(result.err);
  } else {
    shell.writeOut(result.combined);
  }
  shell.exit(result.status);
}

}  // namespace devicesim
