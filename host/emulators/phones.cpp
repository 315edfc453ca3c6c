#include "emulators/phones.h"

#include <map>

#include "base/strings.h"
#include "core/adb.h"
#include "core/registry.h"

namespace host {

namespace {

// Guarded by devMu.
std::map<std::string, int> phoneIndexes;
int nextPhoneIndex = 100;

}  // namespace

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

void refreshPhones() {
  AdbOutput listing = adbRun({"devices", "-l"});
  if (listing.err) return;
  for (const auto& phone : parsePhoneListing(listing.out)) {
    std::lock_guard lock(devMu);
    auto [it, added] = phoneIndexes.emplace(phone.serial, nextPhoneIndex);
    if (added) ++nextPhoneIndex;
    int index = it->second;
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
}

}  // namespace host
