// wowdirs.json's text; kept apart from the search for game roots so that reading it can be fuzzed alone.
#include "game/wowdirs_file.h"

#include "base/json.h"

namespace host {

std::vector<std::string> parseWowDirsFile(std::string_view text) {
  std::vector<std::string> out;
  auto doc = jsonRead(text);
  if (!doc.ok() || !doc.value.is_array()) return out;
  for (const auto& item : doc.value)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

}  // namespace host
