#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/queue.h"
#include "base/signal.h"
#include "net/server_fixture.h"
#include "net/websocket.h"
#include "relay/tunnel_open.h"

namespace host::test {

// The relay's end of tunnel sockets, and no more: a loopback server that accepts "/host/tunnel" and hands
// each socket, with the query it was opened with, to the test.
class TunnelEndpoint {
 public:
  struct Arrival {
    net::WebSocketPtr ws;
    std::string target;  // path and query as the host sent them
  };

  TunnelEndpoint()
      : arrivals_(16), server_([this](net::Response& w, net::Request& r) {
          if (r.path() != "/host/tunnel") return net::replyText(w, 404, "404 page not found");
          std::string target = r.target();
          auto ws = net::acceptWebSocket(w, r, {{}, 64 << 20});
          if (ws.ok()) arrivals_.offer({std::move(ws.value), std::move(target)});
        }) {}

  // The registration a control session would hand its tunnels.
  relayConf session() const { return {"http://127.0.0.1:" + std::to_string(server_.port()), "host7", "s3cret"}; }

  // The next tunnel socket the host opened, or nothing within limit.
  std::optional<Arrival> next(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return arrivals_.takeFor(limit);
  }

 private:
  BoundedQueue<Arrival> arrivals_;
  net::TestServer server_;
};

// relayTunnel on a thread of its own, as the control session runs it; the test waits for its end.
class RunningTunnel {
 public:
  RunningTunnel(const relayConf& session, tunnelOpen open)
      : done_(std::make_shared<Signal>()), thread_([done = done_, session, open = std::move(open)] {
          relayTunnel(session, open);
          done->set();
        }) {}
  ~RunningTunnel() {
    // A tunnel that never ends would hang the test binary; the test has already failed on finished().
    if (done_->waitFor(std::chrono::seconds(10)))
      thread_.join();
    else
      thread_.detach();
  }
  bool finished(std::chrono::milliseconds limit = std::chrono::seconds(5)) { return done_->waitFor(limit); }

 private:
  std::shared_ptr<Signal> done_;
  std::thread thread_;
};

}  // namespace host::test
