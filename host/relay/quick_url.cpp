/*
 * Picks the public address out of a line of free text with one regular expression.
 */
#include "relay/quick_url.h"

#include "base/regex.h"
#include "relay/relay_settings.h"

namespace host {

std::optional<std::string> quickURLIn(std::string_view line) {
  // Built once, on the first call; quoting keeps the domain's dots from matching other characters.
  static const Regex pattern =
      Regex::compile("https://[a-z0-9-]+\\." + Regex::quote(quickTunnelDomain()) + "\\b").value;
  auto match = pattern.find(line);
  if (!match) return std::nullopt;
  return (*match)[0];
}

}  // namespace host
