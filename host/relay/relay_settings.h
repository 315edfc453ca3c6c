#pragma once

#include <string>

namespace host {

// Build settings of the outside connections (set in CMake beside the vendor domain).

// The vendor's relay, used by the release build when -relay is empty.
std::string defaultRelay();
// The relay the service ran on before; a registration made with it stays valid for defaultRelay().
std::string formerRelay();

// A tool release the host downloads, with the SHA-256 digest (lower-case hex) published for it. An empty
// digest fails every download of it.
struct toolRelease {
  std::string version;
  std::string url;
  std::string sha256;
};
// The quick tunnel client for this system (Windows amd64 on Windows, linux-amd64 on Linux).
toolRelease cloudflaredRelease();
// The domain under which the quick tunnel service hands out public names.
std::string quickTunnelDomain();

}  // namespace host
