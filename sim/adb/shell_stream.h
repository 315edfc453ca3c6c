#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "wire/adb_protocol.h"

namespace devicesim {

// Whether a device service is a shell protocol v2 command ("shell,v2,raw:...", "shell,v2,TERM=x,pty:...").
bool isShellV2Service(const std::string& service);

// The device's side of one shell or exec service. The legacy raw stream carries standard output and error as
// they come and no exit status; v2 frames standard output, standard error and the exit status as packets.
// Safe from several threads.
class ShellStream {
 public:
  ShellStream(int fd, bool v2) : fd_(fd), v2_(v2) {}

  bool writeOut(std::string_view data) { return write(ShellPacket::Stdout, data); }
  bool writeErr(std::string_view data) { return write(ShellPacket::Stderr, data); }
  // The command ended with status: the exit packet under v2, nothing on the raw stream.
  void exit(int status);
  bool v2() const { return v2_; }

 private:
  bool write(ShellPacket id, std::string_view data);

  int fd_;
  bool v2_;
  std::mutex mu_;
};

}  // namespace devicesim
