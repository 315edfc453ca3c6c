#include "relay_main.h"

#include <iostream>
#include <thread>

#include "base/log.h"
#include "net/http.h"
#include "options.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "db_address.h"
#include "service.h"
#include "store_copy.h"
#include "test_control.h"
#include "texts.h"

namespace relay {

namespace {

// The whole answer to a connection past the cap.
std::string busyReply() {
  const std::string body = std::string("{\"ok\":false,\"msg\":\"") + text::tooManyConnections + "\"}";
  return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\nRetry-After: 10\r\n\r\n" + body;
}

int accountCommand(Store& store, const Options& o) {
  // Deletion comes first as it needs no password; any other action goes on to the add below, which
  // waits for a line of input.
  if (o.accountAction == "del") {
    auto gone = store.deleteAccount(o.accountName);
    if (!gone.ok() || !gone.value) {
      std::cerr << (gone.ok() ? "no such account" : gone.err.text()) << "\n";
      return 1;
    }
    return 0;
  }
  std::string password;
  // Takes the first line only, without its newline, which keeps the password out of the argument
  // list.
  std::getline(std::cin, password);
  if (password.empty()) {
    std::cerr << "password expected on standard input\n";
    return 1;
  }
  if (Error err = store.addAccount(o.accountName, password)) {
    std::cerr << err.text() << "\n";
    return 1;
  }
  return 0;
}

// Copies a SQLite file's records into the --db store (migrated to the current schema first, both).
int migrateCommand(Store& to, const Options& o) {
  if (!host::platform::fileExists(o.migrateFrom)) {
    std::cerr << o.migrateFrom << ": no such file\n";
    return 1;
  }
  auto from = Store::open(o.migrateFrom);
  if (!from.ok()) {
    std::cerr << o.migrateFrom << ": " << from.err.text() << "\n";
    return 1;
  }
  Clock clock;
  auto copied = copyStore(from.value->db(), to.db(), clock.now());
  if (!copied.ok()) {
    std::cerr << copied.err.text() << "\n";
    return 1;
  }
  for (const auto& t : copied.value)
    std::cout << t.table << ": " << t.added << " copied, " << t.read - t.added << " there already\n";
  return 0;
}

}  // namespace

int relayMain(const std::vector<std::string>& args) {
  auto opts = parseOptions(args, host::platform::getEnv("RELAY_NODE_SECRET"));
  if (!opts.ok()) {
    std::cerr << opts.err.text() << "\n";
    return 2;
  }
  const Options& o = opts.value;
  DatabaseOptions dbOptions;
  dbOptions.poolSize = o.dbPool;
  auto store = Store::open(o.db, dbOptions);
  if (!store.ok()) {
    std::cerr << store.err.text() << "\n";
    return 1;
  }
  if (o.accountAction == "migrate") return migrateCommand(*store.value, o);
  if (!o.accountAction.empty()) return accountCommand(*store.value, o);

  Clock clock;
  Settings settings;
  settings.versionFile = o.versionFile;
  settings.trustProxy = o.trustProxy;
  settings.quickTunnelDomain = CORVANE_QUICK_TUNNEL_DOMAIN;
  settings.webDir = o.webDir;
  settings.maxPerClient = o.maxPerClient;
  if (!o.nodeId.empty()) settings.node = NodeSettings{o.nodeId, o.nodeUrl, o.nodeSecret};
  if (!o.webDir.empty()) {
    auto dir = host::platform::statPath(o.webDir);
    if (!dir.ok() || !dir.value.isDir) {
      std::cerr << "--web-dir: " << o.webDir << " is not a folder\n";
      return 1;
    }
  }
  // Every phone's and host's socket on one of these, a phone beside its tunnel; the threads are made with the
  // first connection, so this comes before the server.
  const unsigned cores = std::thread::hardware_concurrency();
  host::net::setServerIoThreads(o.ioThreads > 0 ? o.ioThreads : static_cast<int>(cores ? cores : 1));
  Service service(*store.value, clock, settings);
  // The host's own server fits: a request thread each (the pool is unbounded here) suits the blocking pumps, the
  // cap on connections is its limits' own, and "/h/" is routed by prefix
  // in Service::route, so the exact-path Router is not used and host/net needs no addition.
  host::net::HttpServer server([&](host::net::Response& w, host::net::Request& r) { service.serve(w, r); });
  host::net::ServerLimits limits;
  limits.connections = o.maxConnections > 0 ? static_cast<size_t>(o.maxConnections) : 0;
  limits.refusal = busyReply();
  server.setLimits(limits);
  if (!o.tlsCert.empty()) {
    if (Error err = server.useTls(o.tlsCert, o.tlsKey)) host::logFatal(err.text());
  }
  if (Error err = server.listen(o.listen)) host::logFatal(err.text());
  std::unique_ptr<TestControl> control;
  if (o.testControl) {
    control = std::make_unique<TestControl>(clock);
    if (Error err = control->start(o.testControl)) host::logFatal(err.text());
  }
  if (!o.readyFile.empty()) {
    if (Error err = host::platform::writeFile(o.readyFile, std::to_string(server.port()) + "\n"))
      host::logFatal(err.text());
  }
  host::logf("relay listening on port {}, database {}", server.port(),
             isPostgresAddress(o.db) ? redactedAddress(o.db) : o.db);
  if (settings.node) host::logf("relay node {} at {}", settings.node->nodeId, settings.node->url);
  Error err = server.serve();
  host::logFatal(err.text());
}

}  // namespace relay
