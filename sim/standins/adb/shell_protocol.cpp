#include "standins/adb/commands.h"
#include "standins/adb/output.h"
#include "wire/adb_protocol.h"

namespace devicesim::standin {

int protocolShell(AdbClient& client, const std::string& service) {
  std::string error;
  auto connection = client.deviceService(service, &error);
  if (!connection) {
    writeErr("error: " + error + "\n");
    return 1;
  }
  // Nothing is ever typed into the host's adb children: standard input ends at once.
  connection->stream().writeAll(shellPacket(ShellPacket::CloseStdin, ""));
  for (;;) {
    char bytes[kShellHeaderSize];
    if (!connection->stream().readExact(bytes, sizeof bytes)) break;
    ShellHeader header = parseShellHeader(bytes);
    std::string data(header.length, '\0');
    if (header.length > 0 && !connection->stream().readExact(data.data(), data.size())) break;
    if (header.id == ShellPacket::Stdout) writeOut(data);
    if (header.id == ShellPacket::Stderr) writeErr(data);
    if (header.id == ShellPacket::Exit) return data.empty() ? 1 : static_cast<unsigned char>(data[0]);
  }
  // The stream ended without an exit packet.
  return 1;
}

}  // namespace devicesim::standin
