#include <atomic>

#include "base/task.h"
#include "net/websocket.h"
#include "net/ws_forward.h"

namespace host::net {

Error pumpMessages(WebSocket& from, WebSocket& to, std::optional<std::chrono::milliseconds> limit) {
  // Both on Asio: each message passes from one I/O thread's read to the other's write chain, no thread waits.
  auto* fromEnd = dynamic_cast<detail::Forwardable*>(&from);
  auto* toEnd = dynamic_cast<detail::Forwardable*>(&to);
  if (fromEnd && toEnd) return detail::forwardMessages(fromEnd->messagePort(), toEnd->messagePort(), limit);
  while (true) {
    auto m = from.readShared();
    if (!m.ok()) return m.err;
    // The buffer the message was read into is the one the other side sends from.
    if (Error err = to.send(std::move(m.value), limit)) return err;
  }
}

namespace {

// Both directions of one pumpBothWays: the first end closes both sides, the second runs done.
struct BothWays {
  std::shared_ptr<WebSocket> a, b;
  std::function<void()> done;
  std::atomic<int> running{2};

  void ended() {
    a->closeNow();
    b->closeNow();
    if (--running == 0) done();
  }
};

}  // namespace

void pumpBothWays(std::shared_ptr<WebSocket> a, std::shared_ptr<WebSocket> b, std::function<void()> done,
                  std::optional<std::chrono::milliseconds> limit) {
  auto state = std::make_shared<BothWays>();
  state->a = a;
  state->b = b;
  state->done = std::move(done);
  auto* aEnd = dynamic_cast<detail::Forwardable*>(a.get());
  auto* bEnd = dynamic_cast<detail::Forwardable*>(b.get());
  if (aEnd && bEnd) {
    detail::forwardMessagesThen(aEnd->messagePort(), bEnd->messagePort(), limit, [state](const Error&) { state->ended(); });
    detail::forwardMessagesThen(bEnd->messagePort(), aEnd->messagePort(), limit, [state](const Error&) { state->ended(); });
    return;
  }
  for (bool forward : {true, false}) {
    Error err = startTask("ws-pump", [state, forward, limit] {
      if (forward)
        pumpMessages(*state->a, *state->b, limit);
      else
        pumpMessages(*state->b, *state->a, limit);
      state->ended();
    });
    if (err) state->ended();
  }
}

}  // namespace host::net
