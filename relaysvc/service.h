#pragma once

#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <optional>
#include <utility>
#include <regex>
#include <vector>
#include <string>

#include "body_watch.h"
#include "client_slots.h"
#include "clock.h"
#include "guess_guard.h"
#include "host_hub.h"
#include "node_cluster.h"
#include "phone_links.h"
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
  std::string webDir;  // serves the web client from this folder instead of the carried copy (development)
  BodyTimes bodyTimes;  // how long a client may take over a request body
  int maxPerClient = 64;  // requests and WebSockets open at once per client (client_key.h)
  // A phone's or host's WebSocket with nothing arriving for half of this is pinged, for all of it is closed.
  std::chrono::milliseconds wsIdle{60000};
  // One node of several on one database; a relay on its own without.
  std::optional<NodeSettings> node;
};

// One request on its way through the relay, with what its log line needs.
struct Call {
  Response& w;
  Request& r;
  std::string path;    // the run of leading "/" folded into one
  std::string client;  // whom limits count this request under (client_key.h)
  std::string hostId;  // the host the request concerns, once known
  // The client's slot (ClientSlots), given back when the last holder lets go: a road that outlives its
  // handler keeps a copy.
  std::shared_ptr<void> slot;
};

// The relay's HTTP and WebSocket endpoints.
class Service {
 public:
  Service(Store& store, Clock& clock, Settings settings);
  ~Service();

  // The handler for the HTTP server: routes, answers and logs one request.
  void serve(Response& w, Request& r);

  HostHub& hub() { return hub_; }
  // The node's view of the others; null for a relay on its own.
  Cluster* cluster() { return cluster_.get(); }

  // The "tokens" message of a host as it stands now; nothing when the store cannot say.
  std::optional<std::string> tokensMessage(const std::string& hostId);
  // Sends the host its current "tokens", if it is connected; false when the store could not say.
  bool sendTokens(const std::string& hostId);

 private:
  void route(Call& c);
  void hostRegister(Call& c);
  void hostCtl(Call& c);
  void ctlMessage(const std::string& hostId, const std::string& text);
  // After the host's phones or owner changed: fresh "tokens" to the host; removed tokens lose their access.
  void phonesChanged(const std::string& hostId, const std::vector<std::string>& removed = {});
  void hostTunnel(Call& c);
  // A host's tunnel for a phone request waiting on another node: carried there over a node-to-node socket.
  void forwardTunnel(Call& c, const std::string& nodeId, const std::string& sid);

  // The host wherever its control socket is: on this node's hub, or on the node that holds its claim
  // (host_reach.cpp).
  bool hostOnline(const std::string& hostId);
  std::string hostQuickUrl(const std::string& hostId);
  enum class Sent { sent, offline, failed };
  Sent sendToHost(const std::string& hostId, const std::string& text);
  // Ends the requests of removed phones on every live node.
  void cutEverywhere(const std::vector<std::string>& removed);

  // Calls from the other nodes (node_endpoints.cpp); refused without the node secret.
  void nodeCall(Call& c);
  void nodeTunnel(Call& c);
  void addErr(Call& c);
  void versionJson(Call& c);
  void phonePair(Call& c);
  void phoneHost(Call& c);
  void accountLogin(Call& c);
  void accountBind(Call& c);
  void accountHosts(Call& c);
  void accountPhone(Call& c);
  // Serves the web client's file the path names; false when it names none.
  bool webClient(Call& c);
  void phoneRequest(Call& c, const std::string& hostId, const std::string& path);
  // The account of the request's session; answers 401 when there is none.
  std::optional<std::string> signedIn(Call& c);
  // The admitted phone of the request's token with its host; answers 401 when there is none.
  std::optional<std::pair<std::string, Phone>> admittedPhone(Call& c, const std::string& token);
  // Answers 503 for a store call that failed; logs why unless the database is out of reach, which its backend
  // logs once.
  void storeFailed(Call& c, std::string_view what, const Error& err);
  // Logs a failed store call unless the database is out of reach.
  void logStoreFailure(std::string_view what, const Error& err);
  // Refuses the request with 429 while guessing is blocked for the key.
  bool guessBlocked(Call& c, GuessGuard& guard, const std::string& key);

  // Ends the access of phones as they expire: fresh "tokens" to their hosts, their requests cut off.
  void watchExpiry();

  Store& store_;
  Clock& clock_;
  const Settings settings_;
  const std::regex quickUrlPattern_;
  HostHub hub_;
  PhoneLinks links_;
  std::unique_ptr<Cluster> cluster_;
  std::mutex tokensMu_;  // "tokens" of one change go out before those of the next
  RateLimit registrations_{20, 3600 * 1000};
  RateLimit pairCodes_{30, 60 * 1000};
  RateLimit errorPosts_{60, 3600 * 1000};
  ClientSlots slots_;
  GuessGuard codeGuesses_{5};          // per client
  GuessGuard signInByClient_{5};       // per client
  GuessGuard signInByAccount_{20};     // per account, whoever guesses
  std::mutex expiryMu_;
  std::condition_variable expiryCv_;
  bool stopping_ = false;
  std::thread expiryWatch_;  // last: started once everything it uses exists
};

}  // namespace relay
