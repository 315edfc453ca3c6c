// swenc.json's text; kept apart from the encoder memory so that reading it can be fuzzed alone.
#include "stream/swenc_file.h"

#include "base/json.h"

namespace host {

std::set<std::string> parseSwEncFile(std::string_view text) {
  std::set<std::string> serials;
  auto doc = jsonRead(text);
  if (!doc.ok() || !doc.value.is_object()) return serials;
  for (const auto& [serial, on] : doc.value.items())
    if (on.is_boolean() && on.get<bool>()) serials.insert(serial);
  return serials;
}

}  // namespace host
