/*
 * Prints a Windows-style table of TCP connections in which the running emulators appear as
 * listeners, so a reader can match ports to process ids. Fixed rows and the world's extra lines
 * surround the emulator rows, and the arguments are ignored.
 */
#include <cstdio>

#include "consoles/console.h"
#include "device/world.h"

namespace devicesim {

// Pads the columns to line up with the header; snprintf cuts a row that would exceed the buffer.
static std::string row(const std::string& local, const std::string& foreign, const std::string& state, int pid) {
  char line[160];
  std::snprintf(line, sizeof line, "  %-6s %-22s %-22s %-15s %d\r\n", "TCP", local.c_str(), foreign.c_str(),
                state.c_str(), pid);
  return line;
}

ConsoleOutput netstat(World& world, const std::vector<std::string>&) {
  std::string out =
      "\r\nActive Connections\r\n\r\n  Proto  Local Address          Foreign Address        State           PID\r\n";
  out += row("0.0.0.0:135", "0.0.0.0:0", "LISTENING", 1044);
  out += row("0.0.0.0:445", "0.0.0.0:0", "LISTENING", 4);
  for (const auto& inst : world.ldInstances) {
    const Device& d = *inst.device;
    if (!d.powered || !d.adbOpen) continue;
    // LDPlayer instances listen on a pair of ports: a device on 5555 also gets a row for 5554,
    // both owned by boxPid.
    out += row(d.listenIp + ":" + std::to_string(d.port - 1), "0.0.0.0:0", "LISTENING", inst.boxPid);
    out += row(d.listenIp + ":" + std::to_string(d.port), "0.0.0.0:0", "LISTENING", inst.boxPid);
  }
  for (const auto& vm : world.mumuVms) {
    const Device& d = *vm.device;
    if (d.powered) out += row(d.listenIp + ":" + std::to_string(d.port), "0.0.0.0:0", "LISTENING", vm.headlessPid);
  }
  for (const auto& line : world.netstatExtra) out += line + "\r\n";
  out += row("127.0.0.1:50412", "127.0.0.1:5555", "ESTABLISHED", 7788);
  return {out, 0};
}

}  // namespace devicesim
