#pragma once

#include <memory>
#include <string>

namespace devicesim::standin {

// The quick tunnel service's edge, on the loopback: each connection's request goes to the tunnel's target
// with the two headers the real edge adds ("Cf-Connecting-Ip", "Cf-Ray"), then bytes pass both ways as they
// come, so HTTP and WebSocket both work. One request per connection (the target is told "Connection: close"
// unless the request is an upgrade).
class Edge {
 public:
  // target: "host:port" of the --url.
  explicit Edge(const std::string& target);
  ~Edge();
  // The loopback port it listens on; 0 when it could not listen.
  int port() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The request head with the edge's headers added: "Cf-Connecting-Ip" and "Cf-Ray" (any the phone sent are
// replaced), and "Connection: close" unless the request asks for an upgrade.
std::string edgeRequestHead(const std::string& head, const std::string& ray);

}  // namespace devicesim::standin
