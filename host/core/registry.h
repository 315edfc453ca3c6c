#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct session;  // a device's streaming session

// The fields of a device that the registry lock guards; lookups hand out copies of them.
struct deviceFields {
  int Index = 0;
  std::string Name;
  std::string Serial;
  bool LDRunning = false;
  bool LDSeen = false;
  bool Phone = false;
  int mumuPid = 0;
};

// One Android target. The record stays the same object for the life of the process.
struct device : deviceFields {
  std::mutex mu;                  // guards sess; held while a session is being opened
  std::shared_ptr<session> sess;  // the current streaming session, or none
};

using devicePtr = std::shared_ptr<device>;

// A record together with a copy of its fields taken under the registry lock.
struct deviceSnapshot {
  devicePtr dev;
  deviceFields fields;
};

// The registry: index to record, guarded by devMu.
extern std::mutex devMu;
extern std::map<int, devicePtr> devMap;

// True when the index filter (option -only) admits index.
bool allowed(int index);

// The record for index, with a copy of its fields; nothing when the registry has none.
std::optional<deviceSnapshot> getDev(int index);

// Every record with a copy of its fields, in no particular order.
std::vector<deviceSnapshot> allDevs();

// Puts a new record with these fields under its index, replacing an earlier one. Caller must not hold devMu.
devicePtr putDev(const deviceFields& fields);

// Fills the registry from the -devices option: "index:serial" pieces separated by commas.
void seedDevices(const std::string& devicesOption);

// The device index space: 0-99 the first LDPlayer installation, 100-199 USB phones, 200-299 LDPlayer 14,
// 300-399 MuMu (VM index plus 300).
constexpr bool isPhoneIndex(int index) { return index >= 100 && index <= 199; }
constexpr bool isMuMuIndex(int index) { return index >= 300 && index <= 399; }

// The device index of a request's "i" parameter: a decimal integer, 0 when missing or unreadable.
int deviceIndexParam(const std::string& value);

}  // namespace host
