#pragma once

#include <string>

namespace devicesim {

class World;
struct Device;

// Which device a request addresses, as the client's prefix says ("host:", "host-serial:S:", "host-usb:",
// "host-local:", "host-transport-id:N:", or "host:transport..." / "host:tport:..." selections).
struct TransportTarget {
  enum class Kind { Any, Usb, Local, Serial, Id } kind = Kind::Any;
  std::string serial;
  int id = 0;
};

// Splits "host-serial:127.0.0.1:5555:get-state" and the like into the target and the service.
bool parseHostPrefix(const std::string& request, TransportTarget* target, std::string* service);
// Parses the part after "host:transport" / "host:tport:" ("-any", ":SERIAL", "serial:SERIAL", "-usb", ...).
bool parseSelection(const std::string& request, TransportTarget* target);

// The state a device shows in listings: an attached emulator that is not running is offline.
std::string linkState(const Device& device);

// The device the target names, ready for services; null with adb's own error text otherwise.
// Requires World::mu held.
Device* acquireTransport(World& world, const TransportTarget& target, std::string* error);

}  // namespace devicesim
