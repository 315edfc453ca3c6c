#pragma once

#include <string>
#include <string_view>

#include "net/http.h"
#include "webapp/web_files.h"

namespace host::webapp {

// Answers a GET or HEAD for one file of the web client: its type, its ETag with "Cache-Control: no-cache"
// (the browser asks again every time, so an update is never stale, and a matching If-None-Match gets 304
// without a body), and the security headers: a Content-Security-Policy without inline script or eval whose
// connect-src adds extraConnectSrc to 'self', framing denied, no sniffing, no referrer. Other methods: 405.
void serveWebFile(net::Response& w, net::Request& r, const WebFile& file, std::string_view extraConnectSrc);

// The Content-Security-Policy of the client's files.
std::string contentSecurityPolicy(std::string_view extraConnectSrc);

// The origins of the quick tunnel's public names under domain, for connect-src: "https://*.<domain>
// wss://*.<domain>".
std::string quickTunnelOrigins(std::string_view domain);

}  // namespace host::webapp
