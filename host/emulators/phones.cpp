#include "emulators/phones.h"

#include <set>

#include "base/log.h"
#include "base/strings.h"
#include "core/adb.h"
#include "core/deadlines.h"
#include "core/registry.h"

namespace host {

namespace {

// Guarded by devMu.
phoneNumbering phoneIndexes;
std::set<std::string> unnumbered;  // phones already logged as left without an index

}  // namespace

std::optional<int> phoneNumbering::indexFor(const std::string& serial) {
  auto known = indexes_.find(serial);
  if (known != indexes_.end()) return known->second;
  if (next_ > last) return std::nullopt;
  indexes_.emplace(serial, next_);
  return next_++;
}

std::vector<phoneLine> parsePhoneListing(const std::string& text) {
  std::string clean;
  for (char c : text)
    if (c != '\r') clean.push_back(c);
  std::vector<phoneLine> phones;
  for (const auto& line : split(clean, '\n')) {
    auto f = fields(line);
    if (f.size() < 2 || f[1] != "device") continue;
    const std::string& serial = f[0];
    if (startsWith(serial, "127.") || startsWith(serial, "emulator-") || startsWith(serial, "localhost:")) continue;
    phoneLine p{serial, "Android 手機"};
    for (size_t i = 2; i < f.size(); ++i) {
      if (!startsWith(f[i], "model:")) continue;
      p.name = f[i].substr(6);
      for (char& c : p.name)
        if (c == '_') c = ' ';
    }
    phones.push_back(p);
  }
  return phones;
}

linkStates parseLinkStates(const std::string& text) {
  linkStates states;
  for (const auto& line : split(text, '\n')) {
    auto f = fields(line);
    // Neither the heading nor adb's own notes ("* daemon started successfully") name a device.
    if (f.size() < 2 || startsWith(f[0], "*") || startsWith(line, "List of devices")) continue;
    states[f[0]] = f[1];
  }
  return states;
}

linkStates refreshPhones() {
  AdbOutput listing = adbRunFor(deadlines().adbList, {"devices", "-l"});
  if (listing.err) return {};
  for (const auto& phone : parsePhoneListing(listing.out)) {
    std::lock_guard lock(devMu);
    std::optional<int> numbered = phoneIndexes.indexFor(phone.serial);
    if (!numbered) {
      if (unnumbered.insert(phone.serial).second)
        logf("手機 {} 沒有編號：100 到 199 已經用完", phone.serial);
      continue;
    }
    int index = *numbered;
    if (!allowed(index)) continue;
    auto& slot = devMap[index];
    if (!slot) {
      slot = std::make_shared<device>();
      slot->Index = index;
      slot->Serial = phone.serial;
    }
    slot->Name = "📱 " + phone.name;
    slot->Phone = true;
  }
  return parseLinkStates(listing.out);
}

}  // namespace host
