// What a tunneled request must be before the local server gets it; kept apart so that it can be fuzzed alone.
#include "net/url.h"
#include "relay/pc_only.h"
#include "relay/tunnel.h"

namespace host {

namespace {

bool hasControl(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

bool hasBlank(const std::string& s) { return s.find(' ') != std::string::npos; }

}  // namespace

Error localRequestProblem(const tunnelOpen& open) {
  if (open.path.empty() || open.path[0] != '/' || hasControl(open.path) || hasBlank(open.path))
    return Error("bad request path");
  if (hasControl(open.method) || hasBlank(open.method)) return Error("bad request method");
  if (hasControl(open.ctype)) return Error("bad content type");
  return Error();
}

bool pcOnlyTarget(const std::string& pathAndQuery) {
  return pcOnlyPath(net::percentDecode(std::string_view(pathAndQuery).substr(0, pathAndQuery.find('?')), false));
}

}  // namespace host
