#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "net/websocket.h"

namespace relay {

using host::Error;
using host::net::WebSocket;

// A tunnel the relay asked a host for: the host's socket arrives on another request's thread.
class PendingTunnel {
 public:
  void fulfil(std::shared_ptr<WebSocket> ws);
  // The host's socket, or nothing when it did not come within timeout or could not be accepted.
  std::shared_ptr<WebSocket> wait(std::chrono::milliseconds timeout);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::shared_ptr<WebSocket> ws_;
};

// The hosts connected now: one control socket each, their quick tunnel URLs, and the tunnels asked of them.
class HostHub {
 public:
  // Makes ws the host's control socket; an older one is ended at once.
  void attach(const std::string& hostId, std::shared_ptr<WebSocket> ws);
  // Forgets ws if it is still the host's control socket; true when it was.
  bool detach(const std::string& hostId, const WebSocket* ws);
  // Ends the host's control socket, if it has one here: a newer one is on another node.
  void drop(const std::string& hostId);
  bool online(const std::string& hostId);
  // Sends on the host's control socket; an error when the host is not connected.
  Error send(const std::string& hostId, const std::string& text);

  void setQuickUrl(const std::string& hostId, const std::string& url);
  std::string quickUrl(const std::string& hostId);

  // Registers sid as asked of the host.
  std::shared_ptr<PendingTunnel> expectTunnel(const std::string& hostId, const std::string& sid);
  // Takes the pending tunnel sid of the host away (single use); nothing when none is pending.
  std::shared_ptr<PendingTunnel> claimTunnel(const std::string& hostId, const std::string& sid);
  // Forgets sid, if still pending (the phone stopped waiting).
  void dropTunnel(const std::string& sid);

 private:
  struct Pending {
    std::string hostId;
    std::shared_ptr<PendingTunnel> tunnel;
  };
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<WebSocket>> control_;
  std::map<std::string, std::string> quickUrls_;
  std::map<std::string, Pending> tunnels_;  // by sid
};

}  // namespace relay
