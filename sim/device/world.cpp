/*
 * Holds the operations on the simulated state and keeps devices in step with the emulator entries
 * that point to them. Powering a device on or off also sets the process ids of its entries, which
 * are found by comparing device pointers. logRequest locks mu itself; the other methods don't
 * lock, so their callers must hold mu once other threads run.
 */
#include "device/world.h"

#include <algorithm>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace devicesim {

std::string Device::release() const {
  switch (api) {
    case 21: return "5.0.2";
    case 22: return "5.1.1";
    case 23: return "6.0.1";
    case 24: return "7.0";
    case 25: return "7.1.2";
    case 26: return "8.0.0";
    case 27: return "8.1.0";
    case 28: return "9";
    case 29: return "10";
    case 30: return "11";
    case 31:
    case 32: return "12";
    // Above 32 the release is the API level less 20, so 33 gives "13"; levels below 21 give "4".
    default: return std::to_string(api > 32 ? api - 20 : 4);
  }
}

bool Device::hangs(const std::string& command) const {
  size_t start = command.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  // Cuts out the first word: "  am start" has start 2 and the next space at 4, which leaves "am".
  // Without a further space the length is huge, and substr stops at the end of the string.
  std::string name = command.substr(start, command.find(' ', start) - start);
  return std::find(hang.begin(), hang.end(), name) != hang.end();
}

void World::logRequest(std::string request) {
  // std::mutex isn't recursive, so this must not be called with mu already held.
  std::lock_guard lock(mu);
  requests.push_back(std::move(request));
}

Device* World::findBySerial(const std::string& serial) {
  for (auto& d : devices) {
    if (d->serial == serial) return d.get();
  }
  return nullptr;
}

Device* World::findByAddress(const std::string& address) {
  auto colon = address.rfind(':');
  if (colon == std::string::npos) return nullptr;
  std::string host = address.substr(0, colon);
  int port = std::atoi(address.c_str() + colon + 1);
  for (auto& d : devices) {
    if (!d->isEmulator() || d->port != port) continue;
    if (host == "127.0.0.1" || host == "localhost") return d.get();
    if (host == "127.0.0.2" && d->listenIp == "0.0.0.0") return d.get();
    if (d->serial == address) return d.get();
  }
  return nullptr;
}

std::vector<Device*> World::attachedDevices() {
  std::vector<Device*> out;
  for (auto& d : devices) {
    if (d->attached) out.push_back(d.get());
  }
  return out;
}

void World::attach(Device& device, const std::string& serial) {
  device.attached = true;
  device.serial = serial;
  // Every attach takes a new id, also when the same device comes back.
  device.transportId = nextTransportId++;
}

static bool configSaysAdbOn(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, broken JSON gives a discarded value, which fails is_object and so reads
  // as ADB off. The key is one flat name with a dot in it, not a path.
  auto doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (!doc.is_object() || !doc.contains("basicSettings.adbDebug")) return false;
  const auto& v = doc["basicSettings.adbDebug"];
  return (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() == 1.0);
}

void World::powerOn(Device& device) {
  // A second call changes nothing, so the process ids stay stable while the device runs.
  if (device.powered) return;
  device.powered = true;
  for (auto& inst : ldInstances) {
    if (inst.device != &device) continue;
    // Ids given by givePids win; nextPid advances just for the made-up ones.
    inst.pid = inst.givenPid ? inst.givenPid : nextPid++;
    inst.boxPid = inst.givenBoxPid ? inst.givenBoxPid : nextPid++;
    std::string config = ldConfigPath(inst.index);
    // With a laid-out installation the file decides and inst.adbDebug is ignored. It is read at
    // each power-on, so an edit takes effect at the next start.
    device.adbOpen = config.empty() ? inst.adbDebug : configSaysAdbOn(config);
  }
  for (auto& vm : mumuVms) {
    if (vm.device != &device) continue;
    vm.pid = vm.givenPid ? vm.givenPid : nextPid++;
    vm.headlessPid = nextPid++;
  }
  if (device.attached) device.state = "device";
}

void World::powerOff(Device& device) {
  device.powered = false;
  if (device.attached) device.state = "offline";
  for (auto& inst : ldInstances) {
    // 0 stands for "not running". The given ids are kept, so the next powerOn shows them again.
    if (inst.device == &device) inst.pid = inst.boxPid = 0;
  }
  for (auto& vm : mumuVms) {
    if (vm.device == &device) vm.pid = vm.headlessPid = 0;
  }
}

void World::givePids(Device& device, int pid, int boxPid) {
  for (auto& inst : ldInstances) {
    if (inst.device != &device) continue;
    inst.givenPid = pid;
    inst.givenBoxPid = boxPid;
    // While the device is off, the ids are just stored for powerOn. While it runs, 0 leaves the
    // current id in place.
    if (device.powered) {
      if (pid) inst.pid = pid;
      if (boxPid) inst.boxPid = boxPid;
    }
  }
  for (auto& vm : mumuVms) {
    if (vm.device != &device) continue;
    vm.givenPid = pid;
    if (device.powered && pid) vm.pid = pid;
  }
}

LdInstance* World::ldInstance(int index) {
  for (auto& inst : ldInstances) {
    if (inst.index == index) return &inst;
  }
  return nullptr;
}

MumuVm* World::mumuVm(int index) {
  for (auto& vm : mumuVms) {
    if (vm.index == index) return &vm;
  }
  return nullptr;
}

std::string World::ldConfigPath(int index) const {
  if (root.empty()) return {};
  return root + "/LDPlayer9/vms/config/leidian" + std::to_string(index) + ".config";
}

}  // namespace devicesim
