/*
 * Turns the device part of a request into a TransportTarget and the target into one usable device.
 * parseSelection handles requests that choose a device for the rest of the connection,
 * parseHostPrefix those that carry a service along with their target. acquireTransport then
 * searches the attached devices and accepts the target only when exactly one matches and is
 * neither offline nor unauthorized. The parsers touch no shared state; acquireTransport reads the
 * world and needs its lock.
 */
#include "adb/transport.h"

#include <vector>

#include "device/world.h"

namespace devicesim {

static bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Services that can follow a device prefix; used to find where a serial holding colons ends.
static bool isTargetedService(const std::string& rest) {
  // Entries are compared as prefixes, so "wait-for-" covers all its variants and "reconnect" also
  // matches longer names.
  static const char* const names[] = {"get-state", "get-serialno", "get-devpath", "features", "forward:",
                                      "killforward:", "killforward-all", "list-forward", "reconnect",
                                      "disconnect", "transport-id", "wait-for-"};
  for (const char* n : names) {
    if (startsWith(rest, n)) return true;
  }
  return false;
}

// Tries each colon from the left until a known service follows. In "box:5555:get-state" the text
// after the first colon is "5555:get-state", which is no service, so the second colon splits it
// into "box:5555" and "get-state". Stopping at the first match keeps the colons inside a forward
// spec with the service.
static bool splitSerial(const std::string& rest, std::string* serial, std::string* service) {
  for (size_t p = rest.find(':'); p != std::string::npos; p = rest.find(':', p + 1)) {
    if (isTargetedService(rest.substr(p + 1))) {
      *serial = rest.substr(0, p);
      *service = rest.substr(p + 1);
      return true;
    }
  }
  return false;
}

// Splits a request into target and service without checking that the device or service exists.
// When it returns false, target may already be partly filled in, so the caller must not use it.
bool parseHostPrefix(const std::string& request, TransportTarget* target, std::string* service) {
  if (startsWith(request, "host:")) {
    target->kind = TransportTarget::Kind::Any;
    *service = request.substr(5);
    return true;
  }
  if (startsWith(request, "host-usb:")) {
    target->kind = TransportTarget::Kind::Usb;
    *service = request.substr(9);
    return true;
  }
  if (startsWith(request, "host-local:")) {
    target->kind = TransportTarget::Kind::Local;
    *service = request.substr(11);
    return true;
  }
  if (startsWith(request, "host-serial:")) {
    target->kind = TransportTarget::Kind::Serial;
    // Fails when no listed service follows the serial, so a new service that should work with
    // host-serial must be added to isTargetedService.
    return splitSerial(request.substr(12), &target->serial, service);
  }
  if (startsWith(request, "host-transport-id:")) {
    std::string rest = request.substr(18);
    auto colon = rest.find(':');
    if (colon == std::string::npos) return false;
    target->kind = TransportTarget::Kind::Id;
    // Text that is not a number becomes id 0.
    target->id = std::atoi(rest.substr(0, colon).c_str());
    *service = rest.substr(colon + 1);
    return true;
  }
  return false;
}

// Recognizes both the tport and the older transport forms. False means only that this is no
// selection, and the request may still be a host service.
bool parseSelection(const std::string& request, TransportTarget* target) {
  std::string rest;
  if (startsWith(request, "host:tport:")) {
    rest = request.substr(11);
    // The comma operator sets the kind and then returns true.
    if (rest == "any") return target->kind = TransportTarget::Kind::Any, true;
    if (rest == "usb") return target->kind = TransportTarget::Kind::Usb, true;
    if (rest == "local") return target->kind = TransportTarget::Kind::Local, true;
    if (startsWith(rest, "serial:")) {
      target->kind = TransportTarget::Kind::Serial;
      // The serial runs to the end of the request, colons included, so it needs no splitting:
      // "host:tport:serial:box:5555" gives "box:5555".
      target->serial = rest.substr(7);
      return true;
    }
    if (startsWith(rest, "transport-id:")) {
      target->kind = TransportTarget::Kind::Id;
      target->id = std::atoi(rest.c_str() + 13);
      return true;
    }
    return false;
  }
  if (request == "host:transport-any") return target->kind = TransportTarget::Kind::Any, true;
  if (request == "host:transport-usb") return target->kind = TransportTarget::Kind::Usb, true;
  if (request == "host:transport-local") return target->kind = TransportTarget::Kind::Local, true;
  // Cannot be confused with the serial form below, which has a colon where this one has a hyphen.
  if (startsWith(request, "host:transport-id:")) {
    target->kind = TransportTarget::Kind::Id;
    target->id = std::atoi(request.c_str() + 18);
    return true;
  }
  if (startsWith(request, "host:transport:")) {
    target->kind = TransportTarget::Kind::Serial;
    target->serial = request.substr(15);
    return true;
  }
  return false;
}

// Power overrides the stored state for emulators only; a USB device reports its state even when
// powered is false.
std::string linkState(const Device& device) {
  if (device.isEmulator() && !device.powered) return "offline";
  return device.state;
}

// The caller holds World::mu. On failure the result is null and error holds the text for the
// client; on success error is left as it was.
Device* acquireTransport(World& world, const TransportTarget& target, std::string* error) {
  std::vector<Device*> matches;
  for (Device* d : world.attachedDevices()) {
    switch (target.kind) {
      // Usb and Local divide the devices by isEmulator, so each attached device belongs to exactly
      // one of the two.
      case TransportTarget::Kind::Any: matches.push_back(d); break;
      case TransportTarget::Kind::Usb: if (!d->isEmulator()) matches.push_back(d); break;
      case TransportTarget::Kind::Local: if (d->isEmulator()) matches.push_back(d); break;
      case TransportTarget::Kind::Serial: if (d->serial == target.serial) matches.push_back(d); break;
      case TransportTarget::Kind::Id: if (d->transportId == target.id) matches.push_back(d); break;
    }
  }
  if (matches.empty()) {
    switch (target.kind) {
      case TransportTarget::Kind::Serial: *error = "device '" + target.serial + "' not found"; break;
      case TransportTarget::Kind::Id: *error = "no device with transport id '" + std::to_string(target.id) + "'"; break;
      case TransportTarget::Kind::Usb: *error = "no devices found"; break;
      case TransportTarget::Kind::Local: *error = "no emulators found"; break;
      default: *error = "no devices/emulators found"; break;
    }
    return nullptr;
  }
  // Ambiguity is judged before state: with one offline and one working device attached, Kind::Any
  // fails here instead of picking the working one.
  if (matches.size() > 1) {
    *error = target.kind == TransportTarget::Kind::Usb     ? "more than one device"
             : target.kind == TransportTarget::Kind::Local ? "more than one emulator"
                                                            : "more than one device/emulator";
    return nullptr;
  }
  Device* d = matches.front();
  // linkState is used instead of the plain field so that an emulator without power is refused as
  // offline.
  std::string state = linkState(*d);
  if (state == "offline") {
    *error = "device offline";
    return nullptr;
  }
  if (state == "unauthorized") {
    *error =
        "device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\nTry 'adb kill-server' if that seems "
        "wrong.\nOtherwise check for a confirmation dialog on your device.";
    return nullptr;
  }
  // States other than the two refused above are accepted as they are.
  return d;
}

}  // namespace devicesim
