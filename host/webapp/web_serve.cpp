#include "webapp/web_serve.h"

#include <fmt/format.h>

#include "base/strings.h"

namespace host::webapp {

namespace {

// If-None-Match holds "*" or a list of entity tags; a weak tag (W/"…") names the same bytes as the strong one.
bool etagListed(std::string_view ifNoneMatch, std::string_view etag) {
  for (const auto& item : split(ifNoneMatch, ',')) {
    std::string_view tag = trimSpace(item);
    if (tag == "*") return true;
    if (startsWith(tag, "W/")) tag.remove_prefix(2);
    if (tag == etag) return true;
  }
  return false;
}

void setSecurityHeaders(net::Response& w, std::string_view extraConnectSrc) {
  w.setHeader("Content-Security-Policy", contentSecurityPolicy(extraConnectSrc));
  w.setHeader("X-Frame-Options", "DENY");
  w.setHeader("X-Content-Type-Options", "nosniff");
  w.setHeader("Referrer-Policy", "no-referrer");
}

}  // namespace

std::string contentSecurityPolicy(std::string_view extraConnectSrc) {
  std::string connect = "'self'";
  if (!extraConnectSrc.empty()) connect += fmt::format(" {}", extraConnectSrc);
  return fmt::format(
      "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' blob: data:; media-src 'self' blob:; "
      "connect-src {}; worker-src 'self'; manifest-src 'self'; object-src 'none'; base-uri 'none'; "
      "form-action 'self'; frame-ancestors 'none'",
      connect);
}

std::string quickTunnelOrigins(std::string_view domain) {
  return fmt::format("https://*.{0} wss://*.{0}", domain);
}

void serveWebFile(net::Response& w, net::Request& r, const WebFile& file, std::string_view extraConnectSrc) {
  setSecurityHeaders(w, extraConnectSrc);
  const bool head = r.method() == "HEAD";
  if (r.method() != "GET" && !head) {
    w.setHeader("Allow", "GET, HEAD");
    net::replyText(w, 405, "405 method not allowed");
    return;
  }
  w.setHeader("ETag", file.etag);
  w.setHeader("Cache-Control", "no-cache");
  if (auto ifNoneMatch = r.header("If-None-Match"); ifNoneMatch && etagListed(*ifNoneMatch, file.etag)) {
    w.writeHeader(304);
    return;
  }
  w.setHeader("Content-Type", file.contentType);
  w.setHeader("Content-Length", std::to_string(file.bytes.size()));
  w.writeHeader(200);
  if (!head) w.write(file.bytes);
}

}  // namespace host::webapp
