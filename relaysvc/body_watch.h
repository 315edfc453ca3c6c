#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "base/timers.h"
#include "net/http.h"

namespace relay {

// How long a client may take over a request body.
struct BodyTimes {
  std::chrono::milliseconds idle{30000};   // without a byte
  std::chrono::milliseconds whole{60000};  // for a whole JSON body
};

// Ends the request's connection when its body stalls: no byte for `idle`, or (when given) not all of it within
// `whole` of the watch's start. The reading thread's blocked read then fails, so a client that announces a
// body and sends none holds no thread for long. Lives on the reading thread, around the reads.
class BodyWatch {
 public:
  BodyWatch(const host::net::Request& r, std::chrono::milliseconds idle,
            std::optional<std::chrono::milliseconds> whole = std::nullopt);
  ~BodyWatch();
  BodyWatch(const BodyWatch&) = delete;
  BodyWatch& operator=(const BodyWatch&) = delete;

  // Bytes arrived, or the reader is about to read again after a hold: the idle wait starts afresh.
  void progressed();
  // The reader is busy elsewhere (passing what it read on): the idle wait stops until progressed().
  void hold();
  // True once the watch ended the connection.
  bool fired() const { return state_->fired; }

 private:
  struct State {
    std::shared_ptr<host::net::ClientConnection> connection;
    std::atomic<bool> fired{false};
    void fire() {
      fired = true;
      connection->close();
    }
  };
  host::timers::TimerId arm(std::chrono::steady_clock::time_point when);

  std::shared_ptr<State> state_;
  std::chrono::milliseconds idle_;
  host::timers::TimerId idleTimer_ = 0, wholeTimer_ = 0;
};

}  // namespace relay
