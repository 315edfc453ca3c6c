/*
 * Keeps the known devices in devMap, keyed by index and guarded by devMu. Readers get a copy of
 * the fields and a shared pointer, both taken under the lock, so they can go on without it.
 * seedDevices fills the map from an option text, leaving out indexes that allowed refuses.
 */
#include "core/registry.h"

#include <fmt/format.h>

#include <cctype>

#include "base/strings.h"
#include "core/options.h"

namespace host {

std::mutex devMu;
std::map<int, devicePtr> devMap;

bool allowed(int index) {
  const std::string& only = options().only;
  if (trimSpace(only).empty()) return true;
  for (const auto& piece : split(only, ',', false)) {
    auto v = parseInt(trimSpace(piece));
    // A piece that is no number is passed over: "7,x" allows index 7 alone.
    if (v && *v == index) return true;
  }
  return false;
}

std::optional<deviceSnapshot> getDev(int index) {
  std::lock_guard lock(devMu);
  auto it = devMap.find(index);
  if (it == devMap.end()) return std::nullopt;
  // The cast copies just the deviceFields part; the pointer keeps the device alive after it leaves
  // the map.
  return deviceSnapshot{it->second, static_cast<const deviceFields&>(*it->second)};
}

std::vector<deviceSnapshot> allDevs() {
  std::lock_guard lock(devMu);
  std::vector<deviceSnapshot> out;
  out.reserve(devMap.size());
  for (const auto& [index, dev] : devMap) out.push_back({dev, static_cast<const deviceFields&>(*dev)});
  return out;
}

// Locks devMu, which is not recursive, so the caller must not hold it. An entry with the same
// index is replaced, while holders of the old pointer keep the old device.
devicePtr putDev(const deviceFields& fields) {
  auto dev = std::make_shared<device>();
  static_cast<deviceFields&>(*dev) = fields;
  std::lock_guard lock(devMu);
  devMap[fields.Index] = dev;
  return dev;
}

void seedDevices(const std::string& devicesOption) {
  for (const auto& piece : split(devicesOption, ',', false)) {
    // The index is the run of digits at the start; a colon after it is not required.
    size_t digits = 0;
    while (digits < piece.size() && std::isdigit(static_cast<unsigned char>(piece[digits]))) ++digits;
    auto index = parseInt(std::string_view(piece).substr(0, digits));
    if (!index || *index > std::numeric_limits<int>::max()) continue;
    if (!allowed(int(*index))) continue;
    size_t colon = piece.find(':');
    deviceFields f;
    f.Index = int(*index);
    f.Name = fmt::format("模擬器 {}", f.Index);
    f.Serial = colon == std::string::npos ? piece : piece.substr(colon + 1);
    putDev(f);
  }
}

int deviceIndexParam(const std::string& value) {
  auto v = parseInt(value);
  // Bad or oversized text gives 0, which the caller cannot tell from a real index 0.
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return 0;
  return int(*v);
}

}  // namespace host
