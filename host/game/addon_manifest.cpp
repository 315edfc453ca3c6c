/*
 * Reads the manifest JSON into an fnpManifest, with one and the same error for broken JSON, a
 * non-object, a refused field, or an empty version or url.
 */
#include "game/addon_manifest.h"

#include "base/json.h"

namespace host {

Result<fnpManifest> fnpParseManifest(std::string_view body) {
  const Error bad("版本檔格式不對");
  auto doc = jsonRead(body);
  if (!doc.ok() || !doc.value.is_object()) return fail<fnpManifest>(bad);
  fnpManifest m;
  const Json& v = doc.value;
  if (!jsonStrictText(v, "version", m.Version) || !jsonStrictText(v, "url", m.URL) ||
      !jsonStrictText(v, "sha256", m.SHA256) || !jsonStrictText(v, "notes", m.Notes))
    return fail<fnpManifest>(bad);
  // An empty digest passes here; fnpDownload decides whether the address makes that acceptable.
  if (m.Version.empty() || m.URL.empty()) return fail<fnpManifest>(bad);
  return {m, Error()};
}

}  // namespace host
