#pragma once

#include <chrono>
#include <future>
#include <vector>

#include "net/server_fixture.h"
#include "net/websocket.h"

namespace host::test {

// Echoes text messages with a prefix and binary ones as they are.
struct EchoServer {
  size_t readLimit = 1024;
  net::TestServer server{[this](net::Response& w, net::Request& r) {
    net::AcceptOptions opts{net::wsOrigins(), readLimit};
    auto ws = net::acceptWebSocket(w, r, opts);
    if (!ws.ok()) return;
    while (true) {
      auto m = ws.value->read();
      if (!m.ok()) break;
      Error err = m.value.binary ? ws.value->sendBinary(m.value.data) : ws.value->sendText("echo:" + m.value.data);
      if (err) break;
    }
    ws.value->closeNow();
  }};
};

// Reads n messages on another thread, so a message that never comes fails the test instead of hanging it.
inline std::vector<net::WebSocket::Message> readMessages(net::WebSocket& ws, size_t n,
                                                    std::chrono::seconds limit = std::chrono::seconds(10)) {
  auto reading = std::async(std::launch::async, [&ws, n] {
    std::vector<net::WebSocket::Message> got;
    while (got.size() < n) {
      auto m = ws.read();
      if (!m.ok()) break;
      got.push_back(std::move(m.value));
    }
    return got;
  });
  if (reading.wait_for(limit) != std::future_status::ready) {
    ws.closeNow();  // ends the reading with what it had
  }
  return reading.get();
}

}  // namespace host::test
