/*
 * Takes a request's credential from its Authorization header, or from the query where the caller
 * permits that.
 */
#include "bearer.h"

#include "base/strings.h"

namespace relay {

std::string bearer(const host::net::Request& r, bool allowQuery) {
  if (auto auth = r.header("Authorization")) {
    std::string_view v = host::trimSpace(*auth);
    // Because of the trim, a bare "Bearer " shrinks to six characters and counts as no header
    // credential.
    if (v.size() > 7 && host::equalFold(v.substr(0, 7), "Bearer ")) return std::string(host::trimSpace(v.substr(7)));
  }
  return allowQuery ? r.query("k") : std::string();
}

}  // namespace relay
