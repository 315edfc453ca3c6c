#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "webrtc/dtls/dtls_identity.h"
#include "webrtc/dtls/dtls_transport.h"

namespace host::webrtc::test {

// What the in-memory network does to the datagrams of one direction, by their order of sending (0 = first).
struct wireFaults {
  std::set<int> drop;
  bool reverse = false;    // each batch in flight arrives last-sent first
  bool duplicate = false;  // each datagram arrives twice
};

// A client and a server transport joined by an in-memory datagram pipe, on a simulated clock: run() delivers
// whatever is in flight, and when nothing is, moves the clock to the earlier of the two timeouts and ticks
// both. No real time passes.
class dtlsPair {
 public:
  struct side {
    std::unique_ptr<dtlsTransport> transport;
    wireFaults faults;       // applied to what this side sends
    int sent = 0;            // datagrams sent so far
    int dropped = 0;         // of them, dropped by the faults
    std::vector<std::string> received;  // application data
    std::deque<std::string> inFlight;   // sent, not yet delivered to the other side
  };

  dtlsPair(std::shared_ptr<const dtlsIdentity> clientId, std::shared_ptr<const dtlsIdentity> serverId,
           std::string clientSeesFingerprint, std::string serverSeesFingerprint) {
    client.transport = make(dtlsTransport::role::client, clientId, clientSeesFingerprint, client);
    server.transport = make(dtlsTransport::role::server, serverId, serverSeesFingerprint, server);
  }
  dtlsPair(const dtlsPair&) = delete;  // the transports' callbacks point into this object
  dtlsPair& operator=(const dtlsPair&) = delete;
  static dtlsPair matched(std::shared_ptr<const dtlsIdentity> clientId, std::shared_ptr<const dtlsIdentity> serverId) {
    return dtlsPair(clientId, serverId, serverId->fingerprint, clientId->fingerprint);
  }

  // Runs until `done` holds, the clock passes `limit` after the start, or nothing more can happen.
  template <class Done>
  void run(Done done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    if (!started_) {
      started_ = true;
      server.transport->start(now);
      client.transport->start(now);
    }
    for (int step = 0; step < 10000 && !done(); ++step) {
      if (!client.inFlight.empty() || !server.inFlight.empty()) {
        deliver(client, *server.transport);
        deliver(server, *client.transport);
        continue;
      }
      auto next = std::min(client.transport->nextTimeout(), server.transport->nextTimeout());
      if (next == rtcClock::time_point::max() || next > start + limit) break;
      now = std::max(now, next);
      client.transport->tick(now);
      server.transport->tick(now);
    }
  }
  void runUntilConnected() {
    run([&] { return bothIn(dtlsTransport::state::connected); });
  }
  bool bothIn(dtlsTransport::state s) const {
    return client.transport->current() == s && server.transport->current() == s;
  }
  // Flushes what is in flight without moving the clock.
  void settle() { run([&] { return client.inFlight.empty() && server.inFlight.empty(); }); }

  const rtcClock::time_point start = rtcClock::time_point{} + std::chrono::hours(1);
  rtcClock::time_point now = start;
  side client, server;

 private:
  std::unique_ptr<dtlsTransport> make(dtlsTransport::role r, std::shared_ptr<const dtlsIdentity> id,
                                      std::string remote, side& s) {
    auto t = std::make_unique<dtlsTransport>(r, id, remote, [&s](std::string_view d) {
      int index = s.sent++;
      if (s.faults.drop.count(index)) {
        ++s.dropped;
        return;
      }
      s.inFlight.emplace_back(d);
      if (s.faults.duplicate) s.inFlight.emplace_back(d);
    });
    t->onData = [&s](std::string_view d) { s.received.emplace_back(d); };
    return t;
  }
  void deliver(side& from, dtlsTransport& to) {
    std::deque<std::string> batch;
    batch.swap(from.inFlight);
    if (from.faults.reverse) std::reverse(batch.begin(), batch.end());
    for (const auto& d : batch) to.onDatagram(d, now);
  }
  bool started_ = false;
};

// Two identities made once for the whole test program: making a key costs a few milliseconds.
inline std::shared_ptr<const dtlsIdentity> testIdentity(int which) {
  static const auto a = makeDtlsIdentity("client side").value;
  static const auto b = makeDtlsIdentity("server side").value;
  return which == 0 ? a : b;
}

}  // namespace host::webrtc::test
