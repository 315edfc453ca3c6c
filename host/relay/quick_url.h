#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// The quick tunnel's public URL in one line of the tunnel client's output: "https://", a name of a-z, 0-9
// and "-", a dot and the service's domain (quickTunnelDomain), ending at a word boundary. The first one wins.
std::optional<std::string> quickURLIn(std::string_view line);

}  // namespace host
