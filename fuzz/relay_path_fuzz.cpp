// A phone's request target as the relay sees it: the host id and path are split off, the path checked against
// the refused routes, and the query rebuilt with the admitted token. Whatever the input, the rebuilt query
// must hold exactly one "k", the admitted one, at its end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../relaysvc/phone_checks.h"
#include "base/strings.h"
#include "net/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t q = input.find('?');
  std::string path = input.substr(0, q), query = q == std::string::npos ? "" : input.substr(q + 1);
  std::string hostId, rest;
  if (relay::splitPhonePath(path, hostId, rest) && (hostId.empty() || rest.empty() || rest[0] != '/')) std::abort();
  for (const char* role : {"owner", "control", "view"}) relay::pathRefusal(rest, role);
  std::string rebuilt = relay::rewriteQuery(query, "tok");
  int ks = 0;
  for (const auto& [k, v] : host::net::parseQuery(rebuilt))
    if (k == "k") ++ks;
  if (ks != 1 || !host::startsWith(rebuilt.substr(rebuilt.size() - 5), "k=tok")) std::abort();
  return 0;
}
