#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "net/websocket.h"
#include "echo_tunnel.h"
#include "service.h"

namespace relay::test {

inline constexpr const char* kNodeSecret = "node-secret-for-tests-0123456789";

// A read that waits at most limit: nothing when the limit passed (the socket is then closed), else what the
// read gave.
inline std::optional<host::Result<host::net::WebSocket::Message>> readWithin(host::net::WebSocket& ws,
                                                                             std::chrono::milliseconds limit) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false, timedOut = false;
  std::thread guard([&] {
    std::unique_lock lock(mu);
    if (!cv.wait_for(lock, limit, [&] { return done; })) {
      timedOut = true;
      ws.closeNow();
    }
  });
  auto m = ws.read();
  {
    std::lock_guard lock(mu);
    done = true;
  }
  cv.notify_all();
  guard.join();
  if (timedOut) return std::nullopt;
  return m;
}

// One relay node in this process on a free loopback port, on a database file other nodes share.
struct NodeFixture {
  std::unique_ptr<Store> store;
  Clock clock;
  std::unique_ptr<Service> service;
  std::unique_ptr<host::net::TestServer> server;

  NodeFixture(const std::string& dbPath, const std::string& nodeId, const std::string& secret = kNodeSecret) {
    auto opened = Store::open(dbPath);
    if (!opened.ok()) throw std::runtime_error(opened.err.text());
    store = std::move(opened.value);
    // The server comes first: the node's URL names its port. Nothing calls it before the service exists.
    server = std::make_unique<host::net::TestServer>(
        [this](host::net::Response& w, host::net::Request& r) { service->serve(w, r); });
    Settings settings;
    if (!nodeId.empty()) settings.node = NodeSettings{nodeId, server->url(""), secret};
    service = std::make_unique<Service>(*store, clock, settings);
  }
  ~NodeFixture() { server.reset(); }

  host::net::HttpReply call(const std::string& method, const std::string& target, const std::string& body = "",
                            const std::map<std::string, std::string>& headers = {}) {
    host::net::HttpCall c;
    c.method = method;
    c.url = server->url(target);
    c.headers = headers;
    c.body = body;
    c.timeout = std::chrono::seconds(30);
    return host::net::httpDo(c).value;
  }
};

// Plays the host: a control socket on one node, every "open" answered with a tunnel dialled to the node
// tunnelTo names (a host's tunnels reach whichever node the address in front picks). Plain requests get their
// method and path back, then the body; WebSocket messages are echoed with their kind.
struct NodeHost {
  Store::NewHost id;
  host::net::WebSocketPtr ctl;
  std::function<NodeFixture&()> tunnelTo;
  std::thread reader;
  std::mutex mu;
  std::vector<host::Json> messages;  // everything the control socket got
  std::condition_variable arrived;
  std::vector<std::thread> tunnels;

  NodeHost(NodeFixture& ctlNode, Store::NewHost h, std::function<NodeFixture&()> tunnelNode)
      : id(std::move(h)), tunnelTo(std::move(tunnelNode)) {
    auto ws = host::net::dialWebSocket(ctlNode.server->wsUrl("/host/ctl?hostId=" + id.hostId + "&secret=" + id.secret));
    EXPECT_TRUE(ws.ok()) << ws.err.text();
    if (ws.ok()) ctl = std::move(ws.value);
    reader = std::thread([this] { run(); });
  }
  ~NodeHost() {
    if (ctl) ctl->closeNow();
    reader.join();
    for (auto& t : tunnels) t.join();
  }

  // The first control message after the first `after` ones that has type t, waiting up to 10 s.
  std::optional<host::Json> waitFor(const std::string& t, size_t after = 0) {
    std::unique_lock lock(mu);
    std::optional<host::Json> found;
    arrived.wait_for(lock, std::chrono::seconds(10), [&] {
      for (size_t i = after; i < messages.size(); ++i)
        if (messages[i].value("t", "") == t) return found = messages[i], true;
      return false;
    });
    return found;
  }
  size_t count() {
    std::lock_guard lock(mu);
    return messages.size();
  }

  void run() {
    if (!ctl) return;
    while (true) {
      auto m = ctl->read();
      if (!m.ok()) break;
      host::Json msg = host::jsonRead(m.value.data).value;
      std::lock_guard lock(mu);
      messages.push_back(msg);
      if (msg.value("t", "") == "open") tunnels.emplace_back([this, msg] { serve(msg); });
      arrived.notify_all();
    }
    std::lock_guard lock(mu);
    messages.push_back({{"t", "closed"}});
    arrived.notify_all();
  }

  void serve(const host::Json& open) {
    auto ws = host::net::dialWebSocket(tunnelTo().server->wsUrl(
        "/host/tunnel?hostId=" + id.hostId + "&secret=" + id.secret + "&sid=" + open["sid"].get<std::string>()));
    if (ws.ok()) serveEchoTunnel(*ws.value, open, 200, "text/plain");
  }
};

}  // namespace relay::test
