/*
 * Accepts adb clients on one thread and serves each on a detached thread of its own. A connection
 * carries either one host request or a transport selection followed by one more request, and is
 * then closed. Host services read and change the simulated devices under World::mu and leave port
 * forwards to the ForwardTable, which has its own lock. Replies are mostly built under the lock
 * and sent after its release, so a slow client does not hold up the others.
 */
#include "adb/server.h"

#include <algorithm>

#include "adb/forwards.h"
#include "adb/transport.h"
#include "adb/wire.h"
#include "device/world.h"
#include "scrcpy/screen_server.h"
#include "util/bytes.h"

namespace devicesim {

namespace {

// The digits are hexadecimal: 0x0029 is 41.
constexpr const char* kServerVersion = "0029";  // the 29.x client, protocol version 41

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// "box" becomes "box:5555", while "box:6000" already has a colon and stays as it is.
std::string withDefaultPort(std::string address) {
  if (address.find(':') == std::string::npos) address += ":5555";
  return address;
}

// The caller holds World::mu, since device fields are read here. Sorting by transport id keeps the
// order stable whatever order the world returns.
std::string deviceListing(World& world, bool longListing) {
  std::vector<Device*> devices = world.attachedDevices();
  std::sort(devices.begin(), devices.end(), [](Device* a, Device* b) { return a->transportId < b->transportId; });
  std::string out;
  for (Device* d : devices) {
    std::string state = linkState(*d);
    if (!longListing) {
      out += d->serial + "\t" + state + "\n";
      continue;
    }
    char head[256];
    // Pads the serial to 22 columns so that the states line up; text beyond the buffer is cut off
    // rather than overrun.
    std::snprintf(head, sizeof head, "%-22s %s", d->serial.c_str(), state.c_str());
    out += head;
    if (!d->isEmulator()) out += " usb:1-1";
    // The product details appear only for a usable device, not for an offline or unauthorized one.
    if (state == "device") {
      out += " product:" + d->product + " model:" + d->model + " device:" + d->deviceCode;
    }
    out += " transport_id:" + std::to_string(d->transportId) + "\n";
  }
  return out;
}

}  // namespace

AdbServer::AdbServer(World& world) : world_(world), forwards_(std::make_unique<ForwardTable>(world)) {}

AdbServer::~AdbServer() { stop(); }

// The accept thread starts only once the listener is valid. After a failure there is no thread,
// and stop finds nothing to join.
std::string AdbServer::start(int port, int* actualPort) {
  listener_ = listenLoopback(port, actualPort);
  if (!listener_.valid()) return "cannot listen on 127.0.0.1:" + std::to_string(port);
  acceptor_ = std::thread([this] { acceptLoop(); });
  return {};
}

// The shutdown wakes the blocked accept, whose invalid result ends acceptLoop. The joinable test
// lets the destructor call this again after an explicit stop.
void AdbServer::stop() {
  shutdownSocket(listener_.get());
  if (acceptor_.joinable()) acceptor_.join();
}

void AdbServer::acceptLoop() {
  for (;;) {
    Fd connection = acceptConnection(listener_.get());
    if (!connection.valid()) return;
    // The lambda owns the connection and is mutable so that it can move it on to serve. Because
    // the thread is detached, stop does not wait for clients being served.
    std::thread([this, c = std::move(connection)]() mutable { serve(std::move(c)); }).detach();
  }
}

// Screen servers are only asked to stop here; nothing waits for them while the lock is held.
void AdbServer::detach(Device& device) {
  device.attached = false;
  for (ScreenServer* s : device.servers) s->requestStop();
}

// Goes round the loop again only after a successful selection. For example "host:tport:any" sets
// selected and gets its reply, then "shell:ls" is handled for that device and the connection ends.
void AdbServer::serve(Fd connection) {
  int fd = connection.get();
  Device* selected = nullptr;
  std::string request;
  while (readRequest(fd, &request)) {
    world_.logRequest(request);
    if (selected) {
      if (startsWith(request, "host:")) {
        TransportTarget target;
        serveHost(fd, target, request.substr(5), selected);
      } else {
        serveDeviceService(world_, fd, *selected, request);
      }
      return;
    }
    TransportTarget target;
    // Selections must be tried before host prefixes: "host:transport-any" also starts with "host:"
    // and would otherwise be taken for a service named "transport-any".
    if (parseSelection(request, &target)) {
      std::string error;
      uint64_t id = 0;
      {
        std::lock_guard lock(world_.mu);
        selected = acquireTransport(world_, target, &error);
        // Copied while the lock is held, because the reply is built after it is released.
        if (selected) id = static_cast<uint64_t>(selected->transportId);
      }
      if (!selected) {
        sendFail(fd, error);
        return;
      }
      // A tport request expects the chosen transport id after the status, 12 bytes in all: OKAY
      // and eight little-endian bytes. The older transport requests get the status alone.
      if (startsWith(request, "host:tport:")) {
        std::string reply = "OKAY";
        appendLE64(reply, id);
        writeAll(fd, reply);
      } else {
        sendOkay(fd);
      }
      continue;
    }
    std::string service;
    if (parseHostPrefix(request, &target, &service)) {
      serveHost(fd, target, service, nullptr);
      return;
    }
    sendFail(fd, "unknown host service");
    return;
  }
}

// Services that need no particular device come first, so they work with none attached. selected is
// null unless the connection has already chosen a transport.
void AdbServer::serveHost(int fd, const TransportTarget& target, const std::string& service, Device* selected) {
  if (service == "version") {
    sendOkay(fd, kServerVersion);
    return;
  }
  if (service == "kill") {
    sendOkay(fd);
    return;
  }
  if (service == "host-features") {
    sendOkay(fd, "");
    return;
  }
  if (service == "devices" || service == "devices-l") {
    std::string listing;
    {
      std::lock_guard lock(world_.mu);
      listing = deviceListing(world_, service == "devices-l");
    }
    sendOkay(fd, listing);
    return;
  }
  if (startsWith(service, "connect:")) {
    std::string address = withDefaultPort(service.substr(8));
    std::string reply;
    {
      std::lock_guard lock(world_.mu);
      Device* d = world_.findByAddress(address);
      // A configured connectOutput wins over the device's real condition and is sent word for
      // word. The device is attached only when that text reports a connection, so the listing
      // agrees with what the client was told.
      if (d && !d->connectOutput.empty()) {
        reply = d->connectOutput;
        if (!d->attached && (startsWith(reply, "connected to") || startsWith(reply, "already connected")))
          world_.attach(*d, address);
      } else if (!d || !d->powered || !d->adbOpen) {
        reply = "cannot connect to " + address + ": Connection refused";
      } else if (d->attached) {
        // Connecting again revives an offline device, but only one marked as able to recover;
        // others stay offline although the reply is the same.
        if (d->state == "offline" && d->recover) d->state = "device";
        reply = "already connected to " + d->serial;
      } else {
        if (d->state == "offline" && d->recover) d->state = "device";
        world_.attach(*d, address);
        reply = "connected to " + address;
      }
    }
    sendOkay(fd, reply);
    return;
  }
  if (startsWith(service, "disconnect:")) {
    std::string address = service.substr(11);
    // Outlives the locked block, because the forwards of these devices are removed in a second
    // pass.
    std::vector<Device*> detached;
    {
      std::lock_guard lock(world_.mu);
      // An empty address means every attached emulator. Devices on USB are left alone, and naming
      // one gives the "no such device" failure.
      if (address.empty()) {
        for (Device* d : world_.attachedDevices()) {
          if (d->isEmulator()) detached.push_back(d);
        }
      } else if (Device* d = world_.findBySerial(withDefaultPort(address)); d && d->attached && d->isEmulator()) {
        detached.push_back(d);
      }
      for (Device* d : detached) detach(*d);
    }
    // Forward threads take the world lock, so they are stopped after it is released.
    for (Device* d : detached) forwards_->removeDevice(d);
    if (address.empty()) {
      sendOkay(fd, "disconnected everything");
    } else if (detached.empty()) {
      sendFail(fd, "no such device '" + withDefaultPort(address) + "'");
    } else {
      sendOkay(fd, "disconnected " + withDefaultPort(address));
    }
    return;
  }
  if (service == "reconnect-offline") {
    std::string reply;
    {
      std::lock_guard lock(world_.mu);
      for (Device* d : world_.attachedDevices()) {
        // An emulator without power counts as offline too, so it is named in the reply, but its
        // state is left unchanged.
        if (linkState(*d) != "offline") continue;
        reply += "reconnecting " + d->serial + "\n";
        if (d->recover && d->powered) d->state = "device";
      }
    }
    // Drops the last newline. The test is needed because pop_back on an empty string is undefined.
    if (!reply.empty()) reply.pop_back();
    sendOkay(fd, reply);
    return;
  }

  if (service == "list-forward") {
    // A null device means all forwards, so the list is narrowed only for Kind::Any on a connection
    // that has selected a device.
    sendOkay(fd, forwards_->list(target.kind == TransportTarget::Kind::Any ? selected : nullptr));
    return;
  }

  // Everything below addresses one device.
  Device* device = selected;
  std::string error;
  {
    std::lock_guard lock(world_.mu);
    // A device selected earlier is used without checking its state again; otherwise the target has
    // to lead to exactly one usable device.
    if (!device) device = acquireTransport(world_, target, &error);
  }
  if (!device) {
    sendFail(fd, error);
    return;
  }
  if (service == "features") {
    // shell_v2 alone: no stat_v2 or cmd, so push and install keep to the legacy services.
    bool v2;
    {
      std::lock_guard lock(world_.mu);
      v2 = device->shellV2();
    }
    sendOkay(fd, v2 ? "shell_v2" : "");
    return;
  }
  if (service == "get-state" || service == "get-serialno" || service == "get-devpath") {
    std::string reply;
    {
      std::lock_guard lock(world_.mu);
      reply = service == "get-state" ? linkState(*device) : service == "get-serialno" ? device->serial : "usb:1-1";
    }
    sendOkay(fd, reply);
    return;
  }
  bool forward = startsWith(service, "forward:");
  if (forward || startsWith(service, "killforward:")) {
    // From here target is the text after the service name and hides the parameter.
    // "forward:norebind:tcp:0;localabstract:cam" sets noRebind and splits at the semicolon into
    // "tcp:0" and "localabstract:cam".
    std::string target = service.substr(forward ? 8 : 12);
    bool noRebind = false;
    if (startsWith(target, "norebind:")) {
      noRebind = true;
      target = target.substr(9);
    }
    if (!forward) {
      if (!forwards_->remove(target)) {
        sendFail(fd, "listener '" + target + "' not found");
        return;
      }
      // The adb client reads two statuses here, the first for reaching the device and the second
      // for the operation. A failure sends a single FAIL in place of both.
      sendOkay(fd);
      sendOkay(fd);
      return;
    }
    auto semicolon = target.find(';');
    if (semicolon == std::string::npos) {
      sendFail(fd, "malformed forward spec '" + target + "'");
      return;
    }
    std::string local = target.substr(0, semicolon);
    int port = 0;
    std::string failure = forwards_->install(device, local, target.substr(semicolon + 1), noRebind, &port);
    if (!failure.empty()) {
      sendFail(fd, failure);
      return;
    }
    sendOkay(fd);  // the transport was found
    // Only a client that asked for port 0 needs to be told the number; the others already know it.
    if (local == "tcp:0") {
      sendOkay(fd, std::to_string(port));
    } else {
      sendOkay(fd);
    }
    return;
  }
  if (service == "killforward-all") {
    // Clears the forwards of this device only, not the whole table.
    forwards_->removeDevice(device);
    sendOkay(fd);
    sendOkay(fd);
    return;
  }
  sendFail(fd, "unknown host service");
}

}  // namespace devicesim
