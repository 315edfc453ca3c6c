#include "options.h"

#include <cctype>

#include "base/strings.h"
#include "platform/system.h"

namespace relay {

namespace {

// A node id goes into every sid and into URLs: letters, digits, "-" and "_" only, so it never needs escaping
// and a "." can end it.
bool goodNodeId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char ch : id)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_') return false;
  return true;
}

}  // namespace

host::Result<Options> parseOptions(const std::vector<std::string>& args, const std::optional<std::string>& envSecret) {
  Options o;
  std::string secretFile;
  auto bad = [](const std::string& why) { return host::fail<Options>(host::Error(why)); };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string port;
    if (a == "--listen") {
      if (!value(o.listen)) return bad("--listen needs an address");
    } else if (a == "--db") {
      if (!value(o.db)) return bad("--db needs a file");
    } else if (a == "--version-file") {
      if (!value(o.versionFile)) return bad("--version-file needs a file");
    } else if (a == "--tls-cert") {
      if (!value(o.tlsCert)) return bad("--tls-cert needs a file");
    } else if (a == "--tls-key") {
      if (!value(o.tlsKey)) return bad("--tls-key needs a file");
    } else if (a == "--trust-proxy") {
      o.trustProxy = true;
    } else if (a == "--ready-file") {
      if (!value(o.readyFile)) return bad("--ready-file needs a file");
    } else if (a == "--web-dir") {
      if (!value(o.webDir)) return bad("--web-dir needs a folder");
    } else if (a == "--max-connections" || a == "--max-per-client" || a == "--io-threads" || a == "--db-pool") {
      auto n = value(port) ? host::parseInt(port) : std::nullopt;
      if (!n || *n <= 0 || *n > 1000000) return bad(a + " needs a positive number");
      (a == "--max-connections" ? o.maxConnections
       : a == "--io-threads"    ? o.ioThreads
       : a == "--db-pool"       ? o.dbPool
                                : o.maxPerClient) = static_cast<int>(*n);
    } else if (a == "--node-id") {
      if (!value(o.nodeId) || !goodNodeId(o.nodeId)) return bad("--node-id needs letters, digits, - or _");
    } else if (a == "--node-url") {
      if (!value(o.nodeUrl) || o.nodeUrl.rfind("http://", 0) != 0) return bad("--node-url needs an http:// URL");
      while (!o.nodeUrl.empty() && o.nodeUrl.back() == '/') o.nodeUrl.pop_back();
    } else if (a == "--node-secret-file") {
      if (!value(secretFile)) return bad("--node-secret-file needs a file");
    } else if (a == "--node-secret") {
      if (!value(o.nodeSecret)) return bad("--node-secret needs a value");
    } else if (a == "--test-control") {
      auto n = value(port) ? host::parseInt(port) : std::nullopt;
      if (!n || *n <= 0 || *n > 65535) return bad("--test-control needs a port");
      o.testControl = static_cast<int>(*n);
    } else if (a == "account" && o.accountAction.empty()) {
      if (i + 2 >= args.size() || (args[i + 1] != "add" && args[i + 1] != "del"))
        return bad("usage: relay account add|del NAME");
      o.accountAction = args[++i];
      o.accountName = args[++i];
    } else if (a == "migrate" && o.accountAction.empty()) {
      o.accountAction = "migrate";
    } else if (a == "--from") {
      if (!value(o.migrateFrom)) return bad("--from needs a SQLite file");
    } else {
      return bad("unknown argument " + a);
    }
  }
  if ((o.accountAction == "migrate") != !o.migrateFrom.empty())
    return bad("usage: relay migrate --from FILE --db ADDRESS");
  if (o.tlsCert.empty() != o.tlsKey.empty()) return bad("--tls-cert and --tls-key go together");
  if (!secretFile.empty()) {
    auto text = host::platform::readFile(secretFile);
    if (!text.ok()) return bad("--node-secret-file: cannot read " + secretFile);
    o.nodeSecret = std::string(host::trimSpace(text.value));
  } else if (o.nodeSecret.empty() && envSecret && !o.nodeId.empty()) {
    o.nodeSecret = std::string(host::trimSpace(*envSecret));
  }
  const bool anyNode = !o.nodeId.empty() || !o.nodeUrl.empty() || !secretFile.empty() || !o.nodeSecret.empty();
  if (anyNode && !o.nodeId.empty() && !o.nodeUrl.empty() && o.nodeSecret.size() < 16)
    return bad("the node secret must have at least 16 characters");
  if (anyNode && (o.nodeId.empty() || o.nodeUrl.empty()))
    return bad("--node-id, --node-url and a node secret go together");
  return {o, {}};
}

}  // namespace relay
