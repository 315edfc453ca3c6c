#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace relay {

// The relay's command line.
struct Options {
  std::string listen = "127.0.0.1:8787";
  std::string db = "relay.db";  // a SQLite file, or a PostgreSQL address (db_address.h)
  int dbPool = 8;               // PostgreSQL connections at most
  std::string versionFile;
  bool trustProxy = false;
  std::string tlsCert, tlsKey;  // both or neither: the relay then speaks https and wss itself
  std::string readyFile;   // receives the port listened on
  int testControl = 0;     // loopback port that moves the clock; tests only
  std::string webDir;      // the web client's folder, served in place of the carried copy (development)
  int maxConnections = 10000;  // open connections in all; one more is answered 503
  int maxPerClient = 64;       // open requests and WebSockets per client address (IPv6: per /64)
  int ioThreads = 0;           // I/O threads for the WebSockets; 0: one per core
  // One node of several behind one address: all three, or none for a relay on its own.
  std::string nodeId, nodeUrl, nodeSecret;
  // "account add NAME" / "account del NAME"
  std::string accountAction, accountName;
  // "migrate --from FILE": copies the SQLite file's records into --db
  std::string migrateFrom;
};

// The node secret comes from --node-secret-file, --node-secret or the environment's RELAY_NODE_SECRET (in that
// order); env is that variable's value, when set.
host::Result<Options> parseOptions(const std::vector<std::string>& args,
                                   const std::optional<std::string>& envSecret = std::nullopt);

}  // namespace relay
