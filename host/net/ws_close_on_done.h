#pragma once

#include <memory>
#include <mutex>

#include "base/context.h"
#include "net/websocket.h"

namespace host::net {

// Closes a WebSocket at once when a context ends, for as long as this guard lives. A context runs its callbacks
// on whichever thread ends it; the guard's end waits for a close already running there, so the connection is
// never touched after its handler has let go of it.
class CloseOnDone {
 public:
  CloseOnDone(Context& ctx, WebSocket& ws);
  ~CloseOnDone();
  CloseOnDone(const CloseOnDone&) = delete;
  CloseOnDone& operator=(const CloseOnDone&) = delete;

 private:
  struct Target {
    std::mutex mu;
    WebSocket* ws;
  };
  Context& ctx_;
  std::shared_ptr<Target> target_;
  Context::CallbackId id_ = 0;
};

}  // namespace host::net
