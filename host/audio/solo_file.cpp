/*
 * Stores the muted process ids as a small JSON object that outlives a crash. saveMuted writes the
 * encoded set, and decodeSoloFile reads it back, giving an empty set for damaged text.
 */
#include "audio/solo_file.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/json.h"
#include "base/strings.h"
#include "core/options.h"
#include "platform/system.h"

namespace host {

std::string soloFile() { return platform::joinPath(platform::dirName(options().tools), "solo_muted.json"); }

std::string encodeSoloFile(const pidSet& pids) {
  std::vector<std::string> keys;
  for (auto pid : pids) keys.push_back(std::to_string(pid));
  // Text order differs from the set's numeric order: "10" comes before "9".
  std::sort(keys.begin(), keys.end());
  std::string out = "{";
  for (const auto& k : keys) {
    if (out.size() > 1) out += ',';
    out += "\"" + k + "\":true";
  }
  return out + "}";
}

pidSet decodeSoloFile(std::string_view text) {
  pidSet pids;
  auto doc = jsonRead(text);
  if (!doc.ok() || !doc.value.is_object()) return pids;
  for (const auto& [key, value] : doc.value.items()) {
    auto pid = parseInt(key);
    // Checked before the cast, where 4294967297 would wrap to id 1.
    if (!pid || *pid < 0 || *pid > std::numeric_limits<std::uint32_t>::max()) continue;
    if (value.is_boolean() && value.get<bool>()) pids.insert(std::uint32_t(*pid));
  }
  return pids;
}

void saveMuted(const pidSet& pids) { (void)platform::writeFile(soloFile(), encodeSoloFile(pids)); }

}  // namespace host
