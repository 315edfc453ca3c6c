#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/abstract_sockets.h"
#include "device/device.h"

namespace devicesim {

// One LDPlayer instance as its console program shows it.
struct LdInstance {
  int index = 0;
  std::string name;
  Device* device = nullptr;
  int pid = 0;     // the player window process
  int boxPid = 0;  // the virtual machine process that listens on the ADB port
  bool adbDebug = true;  // used when no installation folder is laid out
  int givenPid = 0;     // process ids to show while running (real processes a test plays); 0: made up
  int givenBoxPid = 0;
};

// One MuMu virtual machine as MuMuManager shows it.
struct MumuVm {
  int index = 0;
  std::string name;
  Device* device = nullptr;
  int pid = 0;
  int headlessPid = 0;
  int givenPid = 0;  // as for LdInstance
};

// Everything the simulator knows. One lock guards the whole state, including every Device.
class World {
 public:
  std::mutex mu;
  std::vector<std::unique_ptr<Device>> devices;
  std::vector<LdInstance> ldInstances;
  std::vector<MumuVm> mumuVms;
  std::vector<std::string> netstatExtra;
  bool consoleGbk = true;
  std::string root;  // the laid-out installations, or empty
  std::vector<std::string> requests;
  std::vector<nlohmann::json> consoleCalls;  // every console program run: {"program", "args"}
  std::vector<std::string> consoleHang;      // console programs whose runs block while listed
  int nextTransportId = 1;
  int nextPid = 4000;

  AbstractSockets abstractSockets;  // has its own lock

  void logRequest(std::string request);
  Device* findBySerial(const std::string& serial);
  // An emulator by any address it can be reached at ("127.0.0.1:P", "localhost:P", "127.0.0.2:P" when it
  // listens on all addresses).
  Device* findByAddress(const std::string& address);
  std::vector<Device*> attachedDevices();
  void attach(Device& device, const std::string& serial);
  void powerOn(Device& device);
  void powerOff(Device& device);
  // Process ids an emulator shows from now on (0 leaves one made up); applied at once when it runs.
  void givePids(Device& device, int pid, int boxPid);
  LdInstance* ldInstance(int index);
  MumuVm* mumuVm(int index);
  // The LDPlayer configuration file of an instance, empty without a laid-out installation.
  std::string ldConfigPath(int index) const;
};

}  // namespace devicesim
