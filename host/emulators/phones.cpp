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
  // Looked up before the range check, so a phone numbered earlier is still found once 199 has been
  // given out.
  auto known = indexes_.find(serial);
  if (known != indexes_.end()) return known->second;
  if (next_ > last) return std::nullopt;
  indexes_.emplace(serial, next_);
  return next_++;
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
