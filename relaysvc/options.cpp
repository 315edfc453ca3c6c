#include "options.h"

#include "base/strings.h"

namespace relay {

host::Result<Options> parseOptions(const std::vector<std::string>& args) {
  Options o;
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
  return {o, {}};
}

}  // namespace relay
