#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/socket.h"

namespace devicesim {

class World;
struct Device;

// The server's port forwards: each listens on 127.0.0.1:N and hands every accepted connection to an abstract
// socket of its device; a connection nobody listens for is closed at once, as adbd does.
class ForwardTable {
 public:
  explicit ForwardTable(World& world) : world_(world) {}
  ~ForwardTable();

  // local is "tcp:N" (N may be 0), remote "localabstract:NAME". Empty error on success; *boundPort is set.
  std::string install(Device* device, const std::string& local, const std::string& remote, bool noRebind,
                      int* boundPort);
  // False when no forward listens on that local address.
  bool remove(const std::string& local);
  void removeDevice(const Device* device);
  // "serial local remote" lines.
  std::string list(const Device* onlyDevice);

 private:
  struct Forward {
    Device* device = nullptr;
    int port = 0;
    std::string remote;
    Fd listener;
    std::thread acceptor;
  };
  void acceptLoop(Forward* forward);
  static void stopForward(std::unique_ptr<Forward>& forward);

  World& world_;
  std::mutex mu_;
  std::vector<std::unique_ptr<Forward>> forwards_;
};

}  // namespace devicesim
