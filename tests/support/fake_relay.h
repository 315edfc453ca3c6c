#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/http.h"
#include "net/websocket.h"

namespace host::test {

// A scriptable stand-in for the cloud relay on a free loopback port (plain HTTP; put a TlsProxy in front for
// TLS): "/api/host/register" answers what the test set and records each request; "/host/ctl" records every
// upgrade attempt with its query and every message of the sessions it accepts, may refuse upgrades, and lets
// the test send messages and drop the session; "/host/tunnel" records the query and hands the socket to the
// test. Requests to other paths go to the fallback handler when there is one.
class FakeRelay {
 public:
  using Clock = std::chrono::steady_clock;

  struct Registration {
    std::string method, target, contentType, body;
  };
  struct Dial {
    Clock::time_point at;
    std::string query;
    bool accepted = false;
  };
  struct Received {
    int session = 0;  // 1 for the first accepted control session
    Clock::time_point at;
    std::string data;
    bool binary = false;
  };

  explicit FakeRelay(net::Handler fallback = {});
  ~FakeRelay();
  FakeRelay(const FakeRelay&) = delete;
  FakeRelay& operator=(const FakeRelay&) = delete;

  int port() const;
  std::string url() const;  // "http://127.0.0.1:<port>"

  // Registration: the reply (status 200 and a fresh "ok" registration by default) and what was asked.
  void setRegisterReply(int status, std::string body);
  std::vector<Registration> registrations() const;

  // Control socket. refuseControl(n): the next n upgrades are answered 503 (-1: all from now on).
  void refuseControl(int n);
  std::vector<Dial> controlDials() const;
  // Waits until sessions control sessions were accepted in all; false on timeout.
  bool waitControlSessions(int sessions, std::chrono::milliseconds timeout);
  // Waits until at least n dials were made; false on timeout.
  bool waitControlDials(size_t n, std::chrono::milliseconds timeout);
  // Sends to the open control session; an error when none is open.
  Error sendControl(const std::string& data, bool binary = false);
  // Ends the open control session at once, without a closing handshake.
  void dropControl();
  bool controlOpen() const;
  std::vector<Received> controlMessages() const;
  // Waits until at least n messages arrived on the control sockets; false on timeout.
  bool waitControlMessages(size_t n, std::chrono::milliseconds timeout);
  // Waits until the open control session has ended (the host closed it, or it was dropped).
  bool waitControlClosed(std::chrono::milliseconds timeout);
  // From now on each "paircode" request on the control socket is answered at once with code and a ttl of
  // 600 s, as the relay does; "" stops answering.
  void answerPairCodes(std::string code);

  // Tunnel sockets, in the order they were opened.
  std::vector<std::string> tunnelQueries() const;
  // The next tunnel socket not taken yet, or null on timeout.
  std::shared_ptr<net::WebSocket> takeTunnel(std::chrono::milliseconds timeout);

  // Forgets everything recorded, drops the control session, and goes back to the default replies.
  void reset();

 private:
  void serve(net::Response& w, net::Request& r);
  void serveRegister(net::Response& w, net::Request& r);
  void serveControl(net::Response& w, net::Request& r);
  void serveTunnel(net::Response& w, net::Request& r);

  net::Handler fallback_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  int registerStatus_ = 200;
  std::optional<std::string> registerBody_;  // none: a fresh registration each time
  int registered_ = 0;
  std::vector<Registration> registrations_;
  int refuse_ = 0;
  std::vector<Dial> dials_;
  int sessions_ = 0;
  std::shared_ptr<net::WebSocket> control_;
  std::vector<Received> received_;
  std::string pairCode_;  // the answer to "paircode" requests; "" for none
  std::vector<std::string> tunnelQueries_;
  std::vector<std::shared_ptr<net::WebSocket>> tunnels_;  // every one opened, closed at the end
  size_t tunnelsTaken_ = 0;
  bool stopping_ = false;

  struct Server;
  std::unique_ptr<Server> server_;
};

}  // namespace host::test
