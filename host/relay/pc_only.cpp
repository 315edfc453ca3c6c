/*
 * Tests a path against two exact names and the "/local/" prefix, which "/local" alone does not
 * match.
 */
#include "relay/pc_only.h"

#include "base/strings.h"

namespace host {

bool pcOnlyPath(std::string_view path) {
  return path == "/relay" || path == "/deskdiag" || startsWith(path, "/local/");
}

}  // namespace host
