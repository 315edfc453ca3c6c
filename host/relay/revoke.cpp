#include "relay/revoke.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/task.h"
#include "net/http.h"
#include "relay/admission.h"
#include "relay/relay_times.h"

namespace host {

namespace {

// One connection may be listed under several tokens; it is closed as soon as one of them is
// refused.
struct watched {
  std::string k;
  std::shared_ptr<net::ClientConnection> conn;
};

struct revoker {
  std::mutex mu;
  std::condition_variable wake;
  std::vector<watched> list;
  bool changed = false;
  bool running = false;
};

// Never destroyed: the revoke task waits on it until the process ends, and a condition variable destroyed at
// exit under a waiter that keeps coming back holds the exit up for ever.
revoker& state() {
  static revoker* r = new revoker();
  return *r;
}

// Drops the connections that ended and gives the rest.
std::vector<watched> liveWatched() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  std::erase_if(s.list, [](const watched& w) { return w.conn->ended(); });
  return s.list;
}

void closeRevoked() {
  std::int64_t now = nowMillis();
  // Works on a copy of the list, so the admission test and close() run without holding the mutex.
  for (const auto& w : liveWatched()) {
    if (tokenAdmitted(w.k, now)) continue;
    w.conn->close();
    auto& s = state();
    std::lock_guard lock(s.mu);
    // Removes every entry of this connection, including those under other tokens.
    std::erase_if(s.list, [&](const watched& x) { return x.conn == w.conn; });
  }
}

void revokeLoop() {
  auto& s = state();
  while (true) {
    {
      std::unique_lock lock(s.mu);
      // The flag keeps a change that arrives while closeRevoked is running: the next wait then
      // returns at once. A timeout leads to the same check, which catches expiry without any
      // notice.
      s.wake.wait_for(lock, relayTimes().revokeCheck, [&] { return s.changed; });
      s.changed = false;
    }
    closeRevoked();
  }
}

}  // namespace

void watchTokenConnection(const std::string& k, std::shared_ptr<net::ClientConnection> conn) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  for (const auto& w : s.list)
    if (w.k == k && w.conn == conn) return;
  s.list.push_back({k, std::move(conn)});
  if (s.running) return;
  if (Error err = startTask("revoke", revokeLoop)) {
    logf("檢查手機權限的工作無法開始：{}", err.text());
    return;
  }
  // Set only after a successful start, so after a failure the next new pair tries again.
  s.running = true;
}

void tokensChanged() {
  auto& s = state();
  {
    std::lock_guard lock(s.mu);
    s.changed = true;
  }
  s.wake.notify_one();
}

}  // namespace host
