// solo_muted.json's text; kept apart from where the file lives, so that reading it can be fuzzed alone.
#include <algorithm>
#include <limits>
#include <vector>

#include "audio/solo_file.h"
#include "base/json.h"
#include "base/strings.h"

namespace host {

std::string encodeSoloFile(const pidSet& pids) {
  std::vector<std::string> keys;
  for (auto pid : pids) keys.push_back(std::to_string(pid));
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
    if (!pid || *pid < 0 || *pid > std::numeric_limits<std::uint32_t>::max()) continue;
    if (value.is_boolean() && value.get<bool>()) pids.insert(std::uint32_t(*pid));
  }
  return pids;
}

}  // namespace host
