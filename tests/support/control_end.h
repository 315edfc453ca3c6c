#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/queue.h"
#include "net/server_fixture.h"
#include "net/websocket.h"
#include "relay/relay_state.h"

namespace host::test {

// The relay's end of the control socket, attached as the host's for the life of the object: every text the
// host sends arrives here, and the relay counts as online.
class ControlEnd {
 public:
  ControlEnd() {
    auto ws = net::dialWebSocket(server_.wsUrl("/host/ctl"));
    EXPECT_FALSE(ws.err) << ws.err.text();
    if (!ws.ok()) return;
    client_ = std::shared_ptr<net::WebSocket>(std::move(ws.value));
    relayAttach(client_);
  }
  ~ControlEnd() {
    relayDetach();
    if (client_) client_->closeNow();
  }
  ControlEnd(const ControlEnd&) = delete;
  ControlEnd& operator=(const ControlEnd&) = delete;

  // The next text the host sent; nothing when none came within limit.
  std::optional<std::string> next(std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    return received_.takeFor(limit);
  }
  size_t waiting() const { return received_.size(); }

  // Every text the host sent before now: a marker goes out through the host's own sending path, and what
  // arrived ahead of it is all there was.
  std::vector<std::string> sentSoFar() {
    static const std::string marker = R"({"t":"test-marker"})";
    std::vector<std::string> out;
    if (!relaySend(marker)) {
      ADD_FAILURE() << "the control socket is not open";
      return out;
    }
    while (auto text = next()) {
      if (*text == marker) return out;
      out.push_back(*text);
    }
    ADD_FAILURE() << "the marker never arrived";
    return out;
  }

 private:
  void serve(net::Response& w, net::Request& r) {
    auto ws = net::acceptWebSocket(w, r, net::AcceptOptions{{}, 1 << 20});
    if (!ws.ok()) return;
    for (auto m = ws.value->read(); m.ok(); m = ws.value->read()) received_.offer(m.value.data);
    ws.value->closeNow();
  }

  BoundedQueue<std::string> received_{1000};
  net::TestServer server_{[this](net::Response& w, net::Request& r) { serve(w, r); }};
  std::shared_ptr<net::WebSocket> client_;
};

}  // namespace host::test
