/*
 * Turns build-time macros into strings, with a fallback for each one the build does not define.
 * The relay addresses, client version and digest fall back to empty text; the tunnel domain has a
 * usable default.
 */
#include "relay/relay_settings.h"

#ifndef CORVANE_DEFAULT_RELAY
#define CORVANE_DEFAULT_RELAY ""
#endif
#ifndef CORVANE_FORMER_RELAY
#define CORVANE_FORMER_RELAY ""
#endif
#ifndef CORVANE_CLOUDFLARED_VERSION
#define CORVANE_CLOUDFLARED_VERSION ""
#endif
#ifndef CORVANE_CLOUDFLARED_SHA256
#define CORVANE_CLOUDFLARED_SHA256 ""
#endif
#ifndef CORVANE_QUICK_TUNNEL_DOMAIN
#define CORVANE_QUICK_TUNNEL_DOMAIN "trycloudflare.com"
#endif

namespace host {

std::string defaultRelay() { return CORVANE_DEFAULT_RELAY; }
std::string formerRelay() { return CORVANE_FORMER_RELAY; }

toolRelease cloudflaredRelease() {
  std::string version = CORVANE_CLOUDFLARED_VERSION;
#ifdef _WIN32
  std::string asset = "cloudflared-windows-amd64.exe";
#else
  std::string asset = "cloudflared-linux-amd64";
#endif
  // The version is also a segment of the download path, and the digest fits one asset of one
  // version, so version, system and digest must change together.
  return {version, "https://github.com/cloudflare/cloudflared/releases/download/" + version + "/" + asset,
          CORVANE_CLOUDFLARED_SHA256};
}

std::string quickTunnelDomain() { return CORVANE_QUICK_TUNNEL_DOMAIN; }

}  // namespace host
