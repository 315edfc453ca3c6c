/*
 * Reads the manifest's three text fields; checkUpdate stops on any of them left empty, so a
 * partial manifest installs nothing.
 */
#include "shell/update_manifest.h"

#include "base/json.h"

namespace host {

std::optional<updateManifest> parseManifest(std::string_view body) {
  auto doc = jsonRead(body);
  if (!doc.ok() || !doc.value.is_object()) return std::nullopt;
  updateManifest m;
  jsonField(doc.value, "version", m.version);
  jsonField(doc.value, "url", m.url);
  jsonField(doc.value, "sha256", m.sha256);
  return m;
}

}  // namespace host
