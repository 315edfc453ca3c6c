#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// The vendor's version.json; other members are ignored, missing ones stay empty.
struct updateManifest {
  std::string version;
  std::string url;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

// Nothing when the text is not a JSON object.
std::optional<updateManifest> parseManifest(std::string_view body);

}  // namespace host
