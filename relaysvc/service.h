#pragma once

#include <cstdint>
#include <mutex>
#include <regex>
#include <vector>
#include <string>

#include "clock.h"
#include "host_hub.h"
#include "net/http.h"
#include "rate_limit.h"
#include "store.h"

namespace relay {

using host::net::Request;
using host::net::Response;

struct Settings {
  std::string versionFile;   // served as /version.json; none when empty
  bool trustProxy = false;   // the client is the last X-Forwarded-For hop
  std::string quickTunnelDomain = "trycloudflare.com";
};

// One request on its way through the relay, with what its log line needs.
struct Call {
  Response& w;
  Request& r;
  std::string path;    // the run of leading "/" folded into one
  std::string client;  // the client's address, without port
  std::string hostId;  // the host the request concerns, once known
};

// The relay's HTTP and WebSocket endpoints.
class Service {
 public:
  Service(Store& store, Clock& clock, Settings settings);

  // The handler for the HTTP server: routes, answers and logs one request.
  void serve(Response& w, Request& r);

  HostHub& hub() { return hub_; }

  // The "tokens" message of a host as it stands now.
  std::string tokensMessage(const std::string& hostId);
  // Sends the host its current "tokens", if it is connected.
  void sendTokens(const std::string& hostId);

 private:
  void route(Call& c);
  void hostRegister(Call& c);
  void hostCtl(Call& c);
  void ctlMessage(const std::string& hostId, const std::string& text);
  // After phones of the host were removed: fresh "tokens" to the host.
  void phonesRemoved(const std::string& hostId, const std::vector<std::string>& tokens);
  void hostTunnel(Call& c);
  void addErr(Call& c);
  void versionJson(Call& c);

  Store& store_;
  Clock& clock_;
  const Settings settings_;
  const std::regex quickUrlPattern_;
  HostHub hub_;
  std::mutex tokensMu_;  // "tokens" of one change go out before those of the next
  RateLimit registrations_{20, 3600 * 1000};
  RateLimit pairCodes_{30, 60 * 1000};
  RateLimit errorPosts_{60, 3600 * 1000};
};

}  // namespace relay
