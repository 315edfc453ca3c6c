#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace host {

// The maker's manifest of the latest add-on, fields in JSON order.
struct fnpManifest {
  std::string Version;  // "version"
  std::string URL;      // "url": the package
  std::string SHA256;   // "sha256": hex digest of the package; may be empty for an https package
  std::string Notes;    // "notes"
};

// Reads a manifest body; the error "版本檔格式不對" when it is not one or lacks version or url.
Result<fnpManifest> fnpParseManifest(std::string_view body);

}  // namespace host
