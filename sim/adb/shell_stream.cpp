/*
 * Writes a command's output to the client, either as plain bytes or framed in shell v2 packets,
 * with one mutex keeping writes from several threads apart.
 */
#include "adb/shell_stream.h"

#include <algorithm>

#include "util/socket.h"

namespace devicesim {

bool isShellV2Service(const std::string& service) {
  if (service.rfind("shell,", 0) != 0) return false;
  size_t colon = service.find(':');
  // The added commas let v2 match only as a whole option: ",v2,raw," contains it, ",v20," does
  // not.
  std::string options = "," + service.substr(6, colon == std::string::npos ? std::string::npos : colon - 6) + ",";
  return options.find(",v2,") != std::string::npos;
}

void ShellStream::exit(int status) {
  if (!v2_) return;
  std::lock_guard lock(mu_);
  // The status travels as one byte, so 256 arrives as 0 and -1 as 255.
  writeAll(fd_, shellPacket(ShellPacket::Exit, std::string(1, static_cast<char>(status & 0xff))));
}

bool ShellStream::write(ShellPacket id, std::string_view data) {
  if (data.empty()) return true;
  std::lock_guard lock(mu_);
  if (!v2_) return writeAll(fd_, data);
  // The client reads packets through a fixed buffer; modest packets keep the stream like a device's.
  constexpr size_t kMaxPacket = 32 * 1024;
  // The lock spans all packets of a call. 70000 bytes go out as 32768, 32768 and 4464.
  for (size_t at = 0; at < data.size(); at += kMaxPacket) {
    if (!writeAll(fd_, shellPacket(id, data.substr(at, std::min(kMaxPacket, data.size() - at))))) return false;
  }
  return true;
}

}  // namespace devicesim
