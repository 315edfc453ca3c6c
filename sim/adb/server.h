#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "util/socket.h"

namespace devicesim {

class World;
class ForwardTable;
struct TransportTarget;

// The simulated ADB server: listens on 127.0.0.1 and serves the host protocol that the adb client speaks,
// one thread per client connection.
class AdbServer {
 public:
  explicit AdbServer(World& world);
  ~AdbServer();

  // Empty error on success; *actualPort is the bound port.
  std::string start(int port, int* actualPort);
  void stop();
  ForwardTable& forwards() { return *forwards_; }
  // Takes the device off the list and ends its screen servers; World::mu held. The caller removes the
  // device's forwards after releasing the lock.
  void detach(struct Device& device);

 private:
  void acceptLoop();
  void serve(Fd connection);
  void serveHost(int fd, const TransportTarget& target, const std::string& service, struct Device* selected);

  World& world_;
  std::unique_ptr<ForwardTable> forwards_;
  Fd listener_;
  std::thread acceptor_;
};

// Services addressed to one device after a transport selection (shell:, exec:, sync:).
void serveDeviceService(World& world, int fd, struct Device& device, const std::string& service);
// The sync protocol (STAT, LIST, SEND, RECV, QUIT) after "sync:" was accepted.
void serveSync(World& world, int fd, struct Device& device);

}  // namespace devicesim
