/*
 * Keeps the table of port forwards, each with its own listener and accept thread. Accepted
 * connections are passed to the device's abstract socket as long as the device is online. mu_
 * guards the table and world_.mu the devices; the accept threads take only world_.mu, so joining
 * them under mu_ cannot deadlock, but joining them with world_.mu held can. Forwards are therefore
 * moved out of the table under the lock and stopped afterwards.
 */
#include "adb/forwards.h"

#include <cstring>

#include "device/world.h"

namespace devicesim {

ForwardTable::~ForwardTable() {
  std::lock_guard lock(mu_);
  for (auto& f : forwards_) stopForward(f);
}

// Shutting the listener down makes the blocked accept fail, which ends acceptLoop, and the join
// then waits for it. The Forward must stay alive until this returns, because its thread works
// through a raw pointer.
void ForwardTable::stopForward(std::unique_ptr<Forward>& forward) {
  shutdownSocket(forward->listener.get());
  if (forward->acceptor.joinable()) forward->acceptor.join();
}

// Returns -1 for whatever is not a whole port number: "tcp:8080" gives 8080, while "tcp:",
// "tcp:80x" and "tcp:70000" give -1. Zero is valid and asks for a free port.
static int tcpPort(const std::string& address) {
  if (address.rfind("tcp:", 0) != 0) return -1;
  char* end = nullptr;
  long port = std::strtol(address.c_str() + 4, &end, 10);
  if (end == address.c_str() + 4 || *end != '\0' || port < 0 || port > 65535) return -1;
  return static_cast<int>(port);
}

std::string ForwardTable::install(Device* device, const std::string& local, const std::string& remote, bool noRebind,
                                  int* boundPort) {
  int port = tcpPort(local);
  // Both specs are checked before the table is touched, so a malformed request leaves an existing
  // forward on that port running.
  if (port < 0) return "cannot bind listener: unsupported local spec '" + local + "'";
  if (remote.rfind("localabstract:", 0) != 0) return "unsupported remote spec '" + remote + "'";
  // Declared outside the locked block so that the old forward outlives it and its thread is joined
  // with mu_ free.
  std::unique_ptr<Forward> replaced;
  {
    std::lock_guard lock(mu_);
    for (auto it = forwards_.begin(); it != forwards_.end(); ++it) {
      // Entries hold the port really bound, and a request for port 0 wants a new one, so it
      // replaces nothing.
      if ((*it)->port != port || port == 0) continue;
      if (noRebind) return "cannot rebind existing socket";
      replaced = std::move(*it);
      forwards_.erase(it);
      break;
    }
  }
  if (replaced) stopForward(replaced);
  auto forward = std::make_unique<Forward>();
  forward->device = device;
  forward->remote = remote.substr(std::strlen("localabstract:"));
  forward->listener = listenLoopback(port, &forward->port);
  if (!forward->listener.valid()) return std::string("cannot bind listener: ") + std::strerror(errno);
  *boundPort = forward->port;
  // Moving the unique_ptr into the vector does not move the Forward itself, so the thread's
  // pointer stays valid even when the vector grows.
  Forward* raw = forward.get();
  raw->acceptor = std::thread([this, raw] { acceptLoop(raw); });
  std::lock_guard lock(mu_);
  forwards_.push_back(std::move(forward));
  return {};
}

void ForwardTable::acceptLoop(Forward* forward) {
  for (;;) {
    Fd connection = acceptConnection(forward->listener.get());
    if (!connection.valid()) return;
    bool online;
    {
      // Only the state check needs the lock; connect is called after its release.
      std::lock_guard lock(world_.mu);
      online = forward->device->online();
    }
    if (online) world_.abstractSockets.connect(forward->device, forward->remote, connection);
    // A connection nobody took is closed here, which the client sees as an immediate end of stream.
  }
}

bool ForwardTable::remove(const std::string& local) {
  int port = tcpPort(local);
  std::unique_ptr<Forward> victim;
  {
    std::lock_guard lock(mu_);
    for (auto it = forwards_.begin(); it != forwards_.end(); ++it) {
      // Matches the bound port: a forward installed as "tcp:0" that got 40123 is removed with
      // "tcp:40123". A malformed address parses to -1 and matches nothing.
      if ((*it)->port == port) {
        victim = std::move(*it);
        forwards_.erase(it);
        break;
      }
    }
  }
  if (!victim) return false;
  stopForward(victim);
  return true;
}

void ForwardTable::removeDevice(const Device* device) {
  std::vector<std::unique_ptr<Forward>> victims;
  {
    std::lock_guard lock(mu_);
    for (auto it = forwards_.begin(); it != forwards_.end();) {
      if ((*it)->device == device) {
        victims.push_back(std::move(*it));
        it = forwards_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& v : victims) stopForward(v);
}

std::string ForwardTable::list(const Device* onlyDevice) {
  // Rows are copied under mu_ and the serials added under world_.mu, so the two locks are not held
  // together. A null onlyDevice lists all forwards.
  std::vector<std::pair<Device*, std::string>> rows;
  {
    std::lock_guard lock(mu_);
    for (auto& f : forwards_) {
      if (!onlyDevice || f->device == onlyDevice)
        rows.emplace_back(f->device, "tcp:" + std::to_string(f->port) + " localabstract:" + f->remote);
    }
  }
  std::string out;
  std::lock_guard lock(world_.mu);
  for (auto& [device, text] : rows) out += device->serial + " " + text + "\n";
  return out;
}

}  // namespace devicesim
