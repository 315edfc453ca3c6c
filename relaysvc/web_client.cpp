// The phone's web client: "/" and "/web/" are its index.html (so "/web/#bind=CODE" opens it with an owner
// code), "/<path>" and "/web/<path>" its files.
#include "crypto/sha256.h"
#include "net/content_type.h"
#include "service.h"
#include "web_folder.h"
#include "webapp/web_serve.h"

namespace relay {

namespace {

// With a folder, the file read now, its ETag from what was read.
bool serveFromFolder(Call& c, const std::string& folder, const std::string& path, std::string_view origins) {
  auto bytes = readWebFolderFile(folder, path);
  if (!bytes) return false;
  auto digest = host::crypto::sha256(*bytes);
  if (!digest.ok()) return false;
  host::webapp::WebFile file{path, *bytes, host::contentTypeFor(path, *bytes),
                             "\"" + host::crypto::toHex(digest.value) + "\""};
  host::webapp::serveWebFile(c.w, c.r, file, origins);
  return true;
}

}  // namespace

bool Service::webClient(Call& c) {
  std::string_view p = c.path;
  if (p.empty()) return false;
  p.remove_prefix(p.starts_with("/web/") ? 5 : 1);
  const std::string path = p.empty() ? "index.html" : std::string(p);
  // A client loaded from the relay may talk to a PC straight through its quick tunnel.
  const std::string origins = host::webapp::quickTunnelOrigins(settings_.quickTunnelDomain);
  if (!settings_.webDir.empty()) return serveFromFolder(c, settings_.webDir, path, origins);
  const host::webapp::WebFile* file = host::webapp::webFile(path);
  if (!file) return false;
  host::webapp::serveWebFile(c.w, c.r, *file, origins);
  return true;
}

}  // namespace relay
